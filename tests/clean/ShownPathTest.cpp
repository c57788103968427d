#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShownPath.h"
#include "Utils.h"

TEST(ShownPath, KeepsAPathThatFitsAndShortensOneThatDoesNotInItsMiddle) {
    EXPECT_EQ(ShownPath("/p/a\nb.obj", 13), "/p/a\\x0ab.obj");
    const std::string path = "/p/" + std::string(20, 'a') + std::string(20, 'z');
    EXPECT_EQ(ShownPath(path, path.size()), path);
    // Half of the room less the mark for the start, the rest for the end.
    EXPECT_EQ(ShownPath(path, 24), "/p/aaaaaaa\\...zzzzzzzzzz");
    EXPECT_EQ(ShownPath(path, 24).size(), 24u);
    EXPECT_EQ(ShownPath(path, 3), "\\...");
}

// Whatever the room, the start and the end are whole escapes and whole characters: read left to
// right, the text shows the bytes it was cut from.
TEST(ShownPath, NeverCutsInsideAnEscapeOrACharacter) {
    // The path in the pieces that are shown whole: bytes that are escaped, UTF-8 characters and
    // bytes of no character, each as the escaping shows it. The bytes of an overlong form, a
    // surrogate and a sequence beyond U+10FFFF are no character: each is a piece of its own, as
    // TextLength counts them.
    const std::vector<std::string> units = {
        "\x01", "\x02", "\\",   "\xc3\xa9", "\xe2\x82\xac", "\xff", "\xe0",
        "\x80", "\x80", "\xed", "\xa0",     "\x80",         "\xf4", "\x90",
        "\x80", "\x80", "\x7f", "\n",       "\n",           "\n",   "\\"};
    std::string path;
    std::vector<std::string> pieces;
    for (const std::string& unit : units) {
        path += unit;
        pieces.push_back(EscapeControlBytes(unit));
    }
    const std::string escaped = EscapeControlBytes(path);
    for (std::size_t room = 4; room < escaped.size(); ++room) {
        const std::string shown = ShownPath(path, room);
        SCOPED_TRACE("room " + std::to_string(room) + ": " + shown);
        ASSERT_LE(shown.size(), room);
        const std::size_t mark = shown.find(kShortenedMark);
        ASSERT_NE(mark, std::string::npos);
        const std::string head = shown.substr(0, mark);
        const std::string tail = shown.substr(mark + std::string(kShortenedMark).size());
        std::string rebuilt;
        std::size_t taken = 0;
        while (rebuilt.size() < head.size()) {
            rebuilt += pieces.at(taken++);
        }
        EXPECT_EQ(rebuilt, head);
        rebuilt.clear();
        std::size_t left = pieces.size();
        while (rebuilt.size() < tail.size()) {
            rebuilt.insert(0, pieces.at(--left));
        }
        EXPECT_EQ(rebuilt, tail);
        ASSERT_LT(taken, left);
        // Nothing is given away: the start takes what half the room holds, the end the rest.
        EXPECT_GT(head.size() + pieces.at(taken).size(), (room - 4) / 2);
        EXPECT_GT(shown.size() + pieces.at(left - 1).size(), room);
    }
}
