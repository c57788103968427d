#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "WildcardMatch.h"

namespace {

struct MatchCase {
    const char* name;
    const char* pattern;
    bool matches;
};

// Also names the test cases, so bytes beyond ASCII are shown as hex.
void PrintBytes(const char* text, std::ostream* os) {
    static constexpr char kHex[] = "0123456789abcdef";
    *os << '"';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 0x80) {
            *os << "\\x" << kHex[*p >> 4] << kHex[*p & 0x0F];
        } else {
            *os << static_cast<char>(*p);
        }
    }
    *os << '"';
}

void PrintTo(const MatchCase& c, std::ostream* os) {
    PrintBytes(c.name, os);
    *os << " against ";
    PrintBytes(c.pattern, os);
}

class WildcardMatchCases : public testing::TestWithParam<MatchCase> {};

} // namespace

TEST_P(WildcardMatchCases, Match) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(WildcardMatch(c.name, c.pattern), c.matches);
    // The walk passes over a name whose last byte no ticked pattern's LastByte allows.
    const int last = WildcardPattern(c.pattern).LastByte();
    const std::string name = c.name;
    if (c.matches && last >= 0) {
        EXPECT_TRUE(!name.empty() && static_cast<unsigned char>(name.back()) == last);
    }
}

TEST(WildcardPattern, LastByteIsAPlainLastByteOfThePatternOnly) {
    const struct {
        const char* pattern;
        int last;
    } cases[] = {{"*.obj", 'j'}, {"a?c", 'c'}, {"*.\xff", 0xff}, {"a*b", 'b'}, {"ab*", -1},
                 {"ab**", -1},   {"x?", -1},   {"*", -1},        {"", -1},     {"*?", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardPattern(c.pattern).LastByte(), c.last) << c.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WildcardMatchCases,
    testing::Values(
        // The fixed list's shape: a star, a dot and a literal extension.
        MatchCase{"main.obj", "*.obj", true}, MatchCase{".obj", "*.obj", true},
        MatchCase{"a.obj.obj", "*.obj", true}, MatchCase{"a.b.obj", "*.obj", true},
        MatchCase{"main.OBJ", "*.obj", false}, MatchCase{"main.obj.bak", "*.obj", false},
        MatchCase{"main.objx", "*.obj", false}, MatchCase{"obj", "*.obj", false},
        MatchCase{"mainobj", "*.obj", false}, MatchCase{"", "*.obj", false},
        MatchCase{"x.local", "*.local", true}, MatchCase{"x.loca", "*.local", false},
        MatchCase{"a", "*a", true}, MatchCase{"ba", "*a", true}, MatchCase{"ab", "*a", false},
        MatchCase{"", "*a", false}, MatchCase{"obj", "*obj", true},
        // A lone star takes everything, the empty name included.
        MatchCase{"", "*", true}, MatchCase{"anything.at.all", "*", true},
        // Unlike the enumeration's "*.*", the matcher's dot is literal.
        MatchCase{"noext", "*.*", false}, MatchCase{"a.b", "*.*", true},
        // '?' needs exactly one byte.
        MatchCase{"abc", "a?c", true}, MatchCase{"ac", "a?c", false},
        MatchCase{"abbc", "a?c", false}, MatchCase{"a\377c", "a?c", true},
        // A trailing star matches an empty rest.
        MatchCase{"ab", "ab*", true}, MatchCase{"abcdef", "ab*", true},
        MatchCase{"a", "ab*", false},
        // Stars inside the pattern backtrack.
        MatchCase{"abxcdxcd", "ab*cd", true}, MatchCase{"abxcdx", "ab*cd", false},
        MatchCase{"axbyc", "a*b*c", true},
        // Literal bytes compare exactly, without any special meaning for brackets.
        MatchCase{"100%.obj", "100%.obj", true}, MatchCase{"[a].obj", "[a].obj", true},
        MatchCase{"a.obj", "[a].obj", false}, MatchCase{"", "", true}, MatchCase{"a", "", false},
        MatchCase{"", "?", false},
        // Two stars left for an exhausted name do not match; with a byte to take, they do.
        MatchCase{"ab", "ab**", false}, MatchCase{"abc", "ab**", true}, MatchCase{"", "**", false},
        MatchCase{"x", "**", true}, MatchCase{"ab", "a**b", true}, MatchCase{"a", "a*?*", false},
        // Many stars, each tried at many places.
        MatchCase{"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*b", true},
        MatchCase{"aaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*b", false},
        MatchCase{"xaybzc.obj", "*a*b*c*.obj", true},
        MatchCase{"xaybzc.ob", "*a*b*c*.obj", false}));
