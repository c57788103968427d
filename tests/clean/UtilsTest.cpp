#include <gtest/gtest.h>

#include "Utils.h"

TEST(MakeSubdirMask, AppendsTheNameToTheDirectoryPartAndKeepsTheFilePart) {
    EXPECT_EQ(MakeSubdirMask("/proj/*.*", "sub"), "/proj/sub/*.*");
    EXPECT_EQ(MakeSubdirMask("/proj/a/*.*", "b c"), "/proj/a/b c/*.*");
    EXPECT_EQ(MakeSubdirMask("rel/*.*", "sub"), "rel/sub/*.*");
    EXPECT_EQ(MakeSubdirMask("*.*", "sub"), "sub/*.*");
    EXPECT_EQ(MakeSubdirMask("/*.*", "tmp"), "/tmp/*.*");
    EXPECT_EQ(MakeSubdirMask("/p/*.obj", "s"), "/p/s/*.obj");
    // One byte longer than mask and name together: the walk's length bound relies on it.
    EXPECT_EQ(MakeSubdirMask("/proj/*.*", "sub").size(), std::string("/proj/*.*sub").size() + 1);
}

TEST(EscapeControlBytes, WritesControlBytesAndBackslashVisiblyAndKeepsEverythingElse) {
    EXPECT_EQ(EscapeControlBytes("/p/plain name.obj"), "/p/plain name.obj");
    EXPECT_EQ(EscapeControlBytes("/p/a\nb"), "/p/a\\x0ab");
    EXPECT_EQ(EscapeControlBytes("\r\t\x1f\x7f"), "\\x0d\\x09\\x1f\\x7f");
    EXPECT_EQ(EscapeControlBytes(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(EscapeControlBytes("a\\x0ab"), "a\\\\x0ab"); // cannot be taken for an escape
    EXPECT_EQ(EscapeControlBytes("caf\xe9 \xff\xfe \x80"), "caf\xe9 \xff\xfe \x80");
    EXPECT_EQ(EscapeControlBytes("100%s%d"), "100%s%d");
    EXPECT_EQ(EscapeControlBytes(""), "");
}

// Every byte value at every place of a word-wide step and of the bytes after the last step (none
// to seven of them, also in texts shorter than a step), among bytes that need no escape, some of
// them with the top bit set.
TEST(NeedsNoEscape, AgreesWithTheEscapeForEveryByteAtEveryPlace) {
    const std::string whole = "ab\x80\xff~ 0Z\x7e\xc3\xa4yz!/.\x20";
    for (std::size_t length = 1; length <= whole.size(); ++length) {
        const std::string plain = whole.substr(0, length);
        ASSERT_TRUE(NeedsNoEscape(plain));
        for (std::size_t at = 0; at < plain.size(); ++at) {
            for (int value = 0; value < 256; ++value) {
                std::string text = plain;
                text[at] = static_cast<char>(value);
                EXPECT_EQ(NeedsNoEscape(text), EscapeControlBytes(text) == text)
                    << "byte " << value << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_TRUE(NeedsNoEscape(""));
    EXPECT_FALSE(NeedsNoEscape("\n"));
}
