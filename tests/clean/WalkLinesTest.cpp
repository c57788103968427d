#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CLog.h"
#include "ShownPath.h"
#include "Utils.h"
#include "WalkLines.h"

namespace {

std::vector<std::string> received;

void Receive(void*, const char* line) {
    received.emplace_back(line);
}

// The format's text before its path and after it, with the status written in.
struct Parts {
    std::string head;
    std::string tail;
};

Parts PartsOf(const WalkLineFormat& row, int status) {
    const std::string format = row.format;
    const std::size_t at = format.find("%s");
    std::string tail = format.substr(at + 2);
    const std::size_t digits = tail.find("%d");
    if (digits != std::string::npos) {
        tail.replace(digits, 2, std::to_string(status));
    }
    return {format.substr(0, at), tail};
}

} // namespace

// Every kind, with the statuses of every width, for paths whose shown form runs from far below
// the line's room to far beyond it, each byte longer than the last, in pieces that are escaped
// and characters of several bytes, so that the cut falls at every position: the line holds at
// most the longest message, starts and ends as its format does (the outcome whole, the status
// with all its digits) and shows the path whole exactly when it fits.
TEST(WalkLines, EveryKindShortenedAtEveryCutKeepsItsOutcome) {
    CLog::Destroy();
    CLog* log = CLog::Instance();
    log->callback = Receive;
    const std::vector<std::string> units = {"a", "\n", "\xe2\x82\xac", "\\", "\xff", "/"};
    for (const WalkLineFormat& row : kWalkLines) {
        const std::vector<int> statuses = row.withStatus
                                              ? std::vector<int>{0, 7, -1, 123456, INT_MAX, INT_MIN}
                                              : std::vector<int>{0};
        for (const int status : statuses) {
            const Parts parts = PartsOf(row, status);
            std::string path = "/p/";
            for (std::size_t n = 0; path.size() < 1400; ++n) {
                path += units[n % units.size()];
                received.clear();
                LogWalkLine(row.kind, path, status);
                ASSERT_EQ(received.size(), 1u);
                const std::string message = received[0].substr(CLog::kPrefixLength);
                SCOPED_TRACE(std::string(row.format) + " with " + std::to_string(status) +
                             ", path of " + std::to_string(path.size()) + " bytes");
                ASSERT_LE(message.size(), static_cast<std::size_t>(CLog::kMaxMessageLength));
                ASSERT_EQ(message.substr(0, parts.head.size()), parts.head);
                ASSERT_GE(message.size(), parts.head.size() + parts.tail.size());
                ASSERT_EQ(message.substr(message.size() - parts.tail.size()), parts.tail);
                const std::string shown = message.substr(
                    parts.head.size(), message.size() - parts.head.size() - parts.tail.size());
                const std::string whole = EscapeControlBytes(path);
                const bool fits = parts.head.size() + whole.size() + parts.tail.size() <=
                                  static_cast<std::size_t>(CLog::kMaxMessageLength);
                ASSERT_EQ(shown, fits ? whole : ShownPath(path, PathRoom(row.kind, status)));
                ASSERT_EQ(fits, shown.find(kShortenedMark) == std::string::npos);
            }
        }
    }
    CLog::Destroy();
}

// The room is what the format leaves: a line that is shortened is as long as a message can be,
// give or take the bytes of a unit that did not fit whole.
TEST(WalkLines, TheRoomIsWhatTheFormatLeavesWithItsArguments) {
    for (const WalkLineFormat& row : kWalkLines) {
        for (const int status : {0, -1, INT_MIN}) {
            const int fixed = row.withStatus ? std::snprintf(nullptr, 0, row.format, "", status)
                                             : std::snprintf(nullptr, 0, row.format, "");
            EXPECT_EQ(PathRoom(row.kind, status),
                      static_cast<std::size_t>(CLog::kMaxMessageLength - fixed))
                << row.format << " with " << status;
        }
    }
    EXPECT_EQ(PathRoom(WalkLineKind::DirFailed, INT_MIN),
              PathRoom(WalkLineKind::DirFailed, 0) - 10);
}
