// The project directory's bytes behind the text the window shows, and the directories a clean
// refuses.
#include <gtest/gtest.h>

#include "ProjectDir.h"
#include "TempTree.h"

using namespace testtree;
using namespace std::string_literals;

TEST(ProjectDir, AShownPathLeadsBackToTheBytesItStandsFor) {
    TempDir tmp;
    mkdirp(tmp / "plain");
    mkdirp(tmp / "proj\xff\xfe/inner\xe4");
    mkdirp(tmp / "twin\xff");
    mkdirp(tmp / "twin\xfe"); // shown like its twin
    struct Case {
        std::string shownOf; // the bytes whose shown text is looked up
        std::string expected;
    };
    const Case cases[] = {
        {tmp / "plain", tmp / "plain"},
        {tmp / "proj\xff\xfe", tmp / "proj\xff\xfe"},
        {tmp / "proj\xff\xfe/inner\xe4", tmp / "proj\xff\xfe/inner\xe4"},
        // Two entries show the same text: nothing says which, so the text's own encoding.
        {tmp / "twin\xff", tmp / "twin\xef\xbf\xbd"},
        {tmp / "gone\xff", tmp / "gone\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathOfShown(ShownPath(c.shownOf)), c.expected) << c.shownOf;
    }
    EXPECT_NE(ShownPath(tmp / "proj\xff\xfe"), ShownPath(tmp / "proj"));
}

TEST(ProjectDir, TheChooserStartsAtTheNearestDirectoryItsTextNames) {
    TempDir tmp;
    mkdirp(tmp / "a/proj\xff/deep");
    EXPECT_EQ(NearestShowableDirectory(tmp / "a"), tmp / "a");
    EXPECT_EQ(NearestShowableDirectory(tmp / "a/proj\xff/deep"), tmp / "a");
    EXPECT_EQ(NearestShowableDirectory(tmp / "a/missing/x"), tmp / "a");
    EXPECT_EQ(NearestShowableDirectory("rel\xff"), "");
    EXPECT_EQ(NearestShowableDirectory(""), "");
}

TEST(ProjectDir, TheRootHoweverSpeltAndWhatIsNoDirectoryAreRefused) {
    TempDir tmp;
    mkdirp(tmp / "proj");
    touch(tmp / "file");
    symlink("/", tmp / "to-root");
    const std::pair<std::string, ProjectDirRefusal> cases[] = {
        {"/", ProjectDirRefusal::RootDir},
        {"//", ProjectDirRefusal::RootDir},
        {"/./", ProjectDirRefusal::RootDir},
        {"/tmp/..", ProjectDirRefusal::RootDir},
        {tmp / "to-root", ProjectDirRefusal::RootDir},
        {tmp / "proj", ProjectDirRefusal::None},
        {tmp / "proj/", ProjectDirRefusal::None},
        {tmp / "missing", ProjectDirRefusal::Missing},
        {tmp / "proj ", ProjectDirRefusal::Missing},
        {tmp / "file", ProjectDirRefusal::Missing},
        {"~/proj", ProjectDirRefusal::Missing},
        {"", ProjectDirRefusal::Missing},
        {tmp / "proj\0/gone"s, ProjectDirRefusal::Missing}, // the system would see tmp/proj
    };
    for (const auto& [dir, refusal] : cases) {
        EXPECT_EQ(CheckProjectDir(OpenedDirectory(dir)), refusal) << dir;
    }
}
