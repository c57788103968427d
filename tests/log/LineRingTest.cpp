#include "LineRing.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace {

// The buffer the ring replaced: a push at the back and, past the limit, the front dropped.
struct Reference {
    std::deque<std::string> lines;
    std::size_t limit;
    void Push(const std::string& line) {
        lines.push_back(line);
        if (lines.size() > limit) {
            lines.pop_front();
        }
    }
};

void ExpectSame(const LineRing& ring, const Reference& reference, int step) {
    ASSERT_EQ(ring.size(), reference.lines.size()) << "after step " << step;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        ASSERT_EQ(ring[i], reference.lines[i]) << "line " << i << " after step " << step;
    }
}

} // namespace

// Pushes, limits raised and lowered (0 included) and clears in a random order, each followed by
// a comparison of every line with the deque the ring replaced.
TEST(LineRing, KeepsTheSameLinesInTheSameOrderAsABoundedDeque) {
    std::mt19937 random(7);
    LineRing ring(5);
    Reference reference{{}, 5};
    for (int step = 0; step < 5000; ++step) {
        const unsigned op = random() % 100;
        if (op < 85) {
            const std::string line =
                "line " + std::to_string(step) + std::string(random() % 40, 'x');
            ring.push_back(line.c_str());
            reference.Push(line);
        } else if (op < 98) {
            const std::size_t limit = random() % 9;
            ring.SetLimit(limit);
            reference.limit = limit;
        } else {
            ring.Clear();
            reference.lines.clear();
        }
        ExpectSame(ring, reference, step);
    }
}

TEST(LineRing, AFullRingWritesTheNewLineIntoTheOldestOnesRoom) {
    LineRing ring(3);
    for (const char* line : {"first line", "second line", "third line"}) {
        ring.push_back(line);
    }
    const char* oldest = ring[0].data();
    ring.push_back("fourth line");
    EXPECT_EQ(ring[2], "fourth line");
    EXPECT_EQ(ring[2].data(), oldest);
    EXPECT_EQ(ring[0], "second line");

    ring.Clear();
    EXPECT_TRUE(ring.empty());
    ring.push_back("again");
    EXPECT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0], "again");
}
