#include <gtest/gtest.h>

#include <string>

#include "Utils.h"

// The walk's length bound counts characters: code points on Linux, UTF-16 units on Windows.
TEST(PathLength, CountsCharactersOrUtf16UnitsAndEachBadByteAsOne) {
    const struct {
        std::string text;
        std::size_t codePoints;
        std::size_t utf16Units;
    } cases[] = {
        {"", 0, 0},
        {"CVS", 3, 3},
        {"\xc3\xa9", 1, 1},         // "é", two bytes
        {"\xe5\x90\x8d", 1, 1},     // "名", three bytes
        {"\xf0\x9f\x98\x80", 1, 2}, // U+1F600, a surrogate pair in UTF-16
        {"\xf4\x8f\xbf\xbf", 1, 2}, // U+10FFFF, the last code point
        {"a\xff"
         "b",
         3, 3},             // a byte that no sequence starts with
        {"\x80\xbf", 2, 2}, // continuation bytes without a lead
        {"\xe5\x90"
         "A",
         3, 3},                     // a sequence cut short
        {"\xe5\x90", 2, 2},         // ... at the end of the text
        {"\xc0\xaf", 2, 2},         // an overlong "/"
        {"\xe0\x80\xaf", 3, 3},     // an overlong "/" in three bytes
        {"\xed\xa0\x80", 3, 3},     // a surrogate, which UTF-8 does not carry
        {"\xf4\x90\x80\x80", 4, 4}, // beyond U+10FFFF
        {"\xf5\x80\x80\x80", 4, 4},
        {std::string(127, 'x'), 127, 127},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextLength(c.text, LengthUnit::CodePoints), c.codePoints) << c.text;
        EXPECT_EQ(TextLength(c.text, LengthUnit::Utf16Units), c.utf16Units) << c.text;
    }
    // The directory of 127 "é" and ten letters: 264 bytes, 137 characters.
    std::string name = "abcdefghij";
    for (int i = 0; i < 127; ++i) {
        name += "\xc3\xa9";
    }
    EXPECT_EQ(name.size(), 264u);
    EXPECT_EQ(PathLength(name), 137u);
#ifdef _WIN32
    EXPECT_EQ(PathLength("\xf0\x9f\x98\x80"), 2u);
#else
    EXPECT_EQ(PathLength("\xf0\x9f\x98\x80"), 1u);
#endif
}
