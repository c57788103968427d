#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Case-sensitive match of `name` against `pattern` with '*' (any run, empty included) and '?'
// (exactly one byte); every other byte stands for itself. Both NUL-terminated. A pattern that is
// exactly "*" matches every name, the empty one included; a rest of two or more stars does not
// match an exhausted name (so "ab**" does not match "ab", while "ab*" does). Its time grows at
// most with the name's length times the pattern's, however many stars the pattern holds.
bool WildcardMatch(const char* name, const char* pattern);

// One pattern made ready once for matching many names, as WildcardMatch matches them: its
// shape and fixed parts are worked out when it is made, not at every name.
class WildcardPattern {
public:
    explicit WildcardPattern(const std::string& pattern);

    // WildcardMatch(name, pattern) for the `length` bytes at `name`, which are followed by a NUL.
    // Inline: the walk asks it for every entry and ticked pattern, and most names are told
    // apart by their last byte.
    bool Matches(const char* name, std::size_t length) const {
        if (starSuffix) {
            const std::size_t n = text.size();
            return length >= n && name[length - 1] == last &&
                   std::memcmp(name + length - n, text.data(), n - 1) == 0;
        }
        return MatchesGlob(name);
    }

    // The byte that every name the pattern matches ends with (0 to 255), or -1 when a match may
    // end in any byte (the pattern ends with a star or a '?', or is empty).
    int LastByte() const { return lastByte; }

private:
    bool MatchesGlob(const char* name) const;

    // A star and then plain bytes (the shape of every pattern in the list): `text` is those
    // bytes, `last` the last of them. Otherwise `text` is the pattern as the glob matcher takes
    // it.
    bool starSuffix = false;
    char last = 0;
    int lastByte = -1;
    std::string text;
};
