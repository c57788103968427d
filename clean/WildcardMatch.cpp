#include "WildcardMatch.h"

#include <cstring>
#include <string>

namespace {

// The usual glob match: going from left to right, only the last star seen is ever given one
// more byte when the rest fails; an earlier star never needs to be, since anything the later
// parts could match after taking more there, they can also match after the last star takes it.
// At the end of the name only stars may be left.
bool MatchGlob(const char* name, const char* pattern) {
    const char* star = nullptr;   // the last star seen
    const char* resume = nullptr; // where the name goes on once that star takes one more byte
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

} // namespace

bool WildcardMatch(const char* name, const char* pattern) {
    // A star and then plain bytes, the shape of every pattern in the list: the name matches
    // exactly when it ends with those bytes (the empty name never does). The walk asks this for
    // every entry and pattern, so it is answered directly.
    if (pattern[0] == '*' && pattern[1] != '\0' && std::strpbrk(pattern + 1, "*?") == nullptr) {
        const size_t nameLength = std::strlen(name);
        const size_t suffixLength = std::strlen(pattern + 1);
        return nameLength >= suffixLength &&
               std::memcmp(name + nameLength - suffixLength, pattern + 1, suffixLength) == 0;
    }
    // The matcher this replaces checked for a rest of exactly "*" before it checked for the end
    // of the name, so two or more stars at the end of a pattern match only when they can take
    // at least one byte: as "?*" does. Everywhere else stars behave as in any glob.
    const size_t length = std::strlen(pattern);
    size_t stars = 0;
    while (stars < length && pattern[length - 1 - stars] == '*') {
        ++stars;
    }
    if (stars < 2) {
        return MatchGlob(name, pattern);
    }
    std::string rewritten(pattern, length - stars);
    rewritten.append("?*");
    return MatchGlob(name, rewritten.c_str());
}
