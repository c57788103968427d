// Times WildcardMatch on patterns with many stars, where a matcher that backtracks over every
// star takes time exponential in their number.
//
//   match-bench [--repeats N]
//
// Prints the time of one match for each case of the table, then
// "ratio match many stars/one star: X.XX": the slowest case of two or more stars against the
// one-star case that fails, with names of the same length.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WildcardMatch.h"

namespace {

struct Case {
    std::string name;
    std::string pattern;
    bool matches;
};

// Names of 64 bytes; each pattern fails (or succeeds) only at the last byte, so every star is
// tried at every position.
std::vector<Case> Cases() {
    const std::string as(63, 'a');
    return {
        {as + "b", "*b", true},
        {as + "a", "*b", false},
        {as + "a", "a*a*a*b", false},
        {as + "a", "*a*a*a*a*a*a*b", false},
        {as + "a", "*a*a*a*a*a*a*a*b", false},
        {as + "b", "*a*a*a*a*a*a*a*b", true},
        {as + "a", "*?*?*?*?*?*?*?*b", false},
        {as + "a", "a*a*a*a*a*a*a*a**", true},
        {as + "a", "********b", false},
    };
}

// Seconds per match of `c`, the best of `repeats` rounds.
double TimeOne(const Case& c, int repeats) {
    using clock = std::chrono::steady_clock;
    int rounds = 1;
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        bool result = false;
        const auto start = clock::now();
        for (int i = 0; i < rounds; ++i) {
            result = WildcardMatch(c.name.c_str(), c.pattern.c_str());
        }
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        if (result != c.matches) {
            std::fprintf(stderr, "wrong result for %s\n", c.pattern.c_str());
            std::exit(1);
        }
        best = std::min(best, seconds / rounds);
        // Enough rounds for the clock to see them.
        if (seconds < 1e-3 && rounds < (1 << 24)) {
            rounds *= 4;
            --r;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    if (argc == 3 && std::string(argv[1]) == "--repeats") {
        repeats = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: match-bench [--repeats N]\n");
        return 2;
    }
    const std::vector<Case> cases = Cases();
    double oneStar = 0;
    double slowest = 0;
    for (const Case& c : cases) {
        const double seconds = TimeOne(c, repeats);
        std::printf("%10.3f us  %-20s %s\n", seconds * 1e6, c.pattern.c_str(),
                    c.matches ? "matches" : "does not match");
        if (c.pattern == "*b" && !c.matches) {
            oneStar = seconds;
        } else if (c.pattern.find('*', c.pattern.find('*') + 1) != std::string::npos) {
            slowest = std::max(slowest, seconds);
        }
    }
    std::printf("ratio match many stars/one star: %.2f\n", slowest / oneStar);
    return 0;
}
