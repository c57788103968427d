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

WildcardPattern::WildcardPattern(const std::string& whole) {
    // A NUL inside the text ends the pattern, as it ends a C string.
    const std::string pattern = whole.substr(0, whole.find('\0'));
    // A star and then plain bytes: the name matches exactly when it ends with those bytes (the
    // empty name never does). The walk asks this for every entry and pattern, so it is answered
    // directly.
    if (pattern.size() > 1 && pattern[0] == '*' &&
        pattern.find_first_of("*?", 1) == std::string::npos) {
        starSuffix = true;
        text = pattern.substr(1);
        last = text.back();
        lastByte = static_cast<unsigned char>(last);
        return;
    }
    // The matcher this replaces checked for a rest of exactly "*" before it checked for the end
    // of the name, so two or more stars at the end of a pattern match only when they can take
    // at least one byte: as "?*" does. Everywhere else stars behave as in any glob.
    text = pattern;
    size_t stars = 0;
    while (stars < text.size() && text[text.size() - 1 - stars] == '*') {
        ++stars;
    }
    if (stars >= 2) {
        text.resize(text.size() - stars);
        text.append("?*");
    }
    // A plain byte at the end can only have matched the name's last byte.
    if (!text.empty() && text.back() != '*' && text.back() != '?') {
        lastByte = static_cast<unsigned char>(text.back());
    }
}

bool WildcardPattern::MatchesGlob(const char* name) const {
    return MatchGlob(name, text.c_str());
}

bool WildcardMatch(const char* name, const char* pattern) {
    return WildcardPattern(pattern).Matches(name, std::strlen(name));
}
