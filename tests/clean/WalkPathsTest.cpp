/*
 * Pins down two string helpers by exact results on literal inputs: one inserts a directory name
 * before the last component of a search mask, the other turns control bytes and backslashes into
 * visible text while leaving other bytes alone.
 */
#include <gtest/gtest.h>

#include "WalkPaths.h"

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
    // The explicit length 3 is needed: built from the literal alone, the string would end at the
    // NUL byte and hold just "a".
    EXPECT_EQ(EscapeControlBytes(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(EscapeControlBytes("a\\x0ab"), "a\\\\x0ab"); // cannot be taken for an escape
    EXPECT_EQ(EscapeControlBytes("caf\xe9 \xff\xfe \x80"), "caf\xe9 \xff\xfe \x80");
    EXPECT_EQ(EscapeControlBytes("100%s%d"), "100%s%d");
    EXPECT_EQ(EscapeControlBytes(""), "");
}
