#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CLog.h"
#include "ChildExit.h"
#include "CleanDirectory.h"
#include "Confine.h"
#include "FileModes.h"
#include "FileUtils.h"
#include "FreeDescriptors.h"
#include "LogLine.h"
#include "Recycle.h"
#include "RecycleTesting.h"
#include "RuleList.h"
#include "ShownPath.h"
#include "TempTree.h"

using namespace testtree;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

namespace {

// A rule list over a vector, answering the walk's questions as the main window's lists do.
class VectorRuleList : public RuleList {
public:
    struct Item {
        std::string text;
        bool checked = true;
    };
    VectorRuleList(std::initializer_list<Item> items) : items(items) {}

    int ItemCount() const override { return static_cast<int>(items.size()); }
    bool Checked(int index) const override { return items.at(index).checked; }
    const std::string& ItemText(int index) const override { return items.at(index).text; }

    // As a tick changed in the window while the walk lets the event loop run.
    void SetChecked(int index, bool checked) { items.at(index).checked = checked; }

private:
    std::vector<Item> items;
};

const VectorRuleList kNoRules{};

// The entries of a directory in the order readdir delivers them, without "." and "..".
std::vector<std::string> readdirOrder(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        ADD_FAILURE() << "cannot open " << dir;
        return names;
    }
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(d);
    return names;
}

bool isRealDir(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every path below `dir` (links not followed) with the content of each regular file, sorted.
std::vector<std::string> snapshot(const std::string& dir, const std::string& rel = "") {
    std::vector<std::string> all;
    for (const std::string& name : listDir(dir)) {
        const std::string path = dir + "/" + name;
        struct stat st {};
        lstat(path.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            all.push_back(rel + name + "/");
            const auto below = snapshot(path, rel + name + "/");
            all.insert(all.end(), below.begin(), below.end());
        } else if (S_ISREG(st.st_mode)) {
            all.push_back(rel + name + "=" + readFile(path));
        } else {
            all.push_back(rel + name + "@");
        }
    }
    return all;
}

class CleanDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        // A faulty walk climbing out of its tree as root would delete the machine's files.
        SandboxIn(tmp.path());
        CLog::Instance()->callback = &Collect;
        CLog::Instance()->callbackData = &lines;
        mkdirp(proj);
    }
    void TearDown() override { CLog::Destroy(); }

    // Keeps the message of each line: the line without its timestamp and the two blanks.
    static void Collect(void* context, const char* line) {
        auto* collected = static_cast<std::vector<std::string>*>(context);
        collected->push_back(testtree::LogMessage(line));
    }

    void clean(const RuleList& dirs, const RuleList& files) {
        CleanDirectory(proj + "/*.*", dirs, files);
    }

    TempDir tmp;
    const std::string proj = tmp / "proj";
    std::vector<std::string> lines;
};

// The lines a pre-order depth-first walk over `dir` gives when every "*.obj" file is deleted:
// each directory's entries in enumeration order, a sub-directory's whole subtree in its place.
void expectPreOrder(const std::string& dir, std::vector<std::string>& expected) {
    for (const std::string& name : readdirOrder(dir)) {
        const std::string path = dir + "/" + name;
        if (isRealDir(path)) {
            expectPreOrder(path, expected);
        } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0) {
            expected.push_back("File " + path + " deleted");
        }
    }
}

} // namespace

TEST_F(CleanDirectoryTest, WalksPreOrderDepthFirstInEnumerationOrder) {
    for (const char* file :
         {"a.obj", "b.txt", "s1/c.obj", "s1/s11/d.obj", "s1/s11/e.obj", "s1/f.obj", "s1/g.cpp",
          "s2/h.obj", "i.obj", "s3/s31/j.obj", "s3/k.obj", "s4/s41/s411/l.obj", "m.obj"}) {
        touch(proj + "/" + file, "x");
    }
    mkdirp(proj + "/empty");
    std::vector<std::string> expected;
    expectPreOrder(proj, expected);
    ASSERT_EQ(expected.size(), 11u);

    clean(kNoRules, VectorRuleList{{"*.obj"}});

    EXPECT_EQ(lines, expected);
    EXPECT_THAT(snapshot(proj),
                ElementsAre("b.txt=x", "empty/", "s1/", "s1/g.cpp=x", "s1/s11/", "s2/", "s3/",
                            "s3/s31/", "s4/", "s4/s41/", "s4/s41/s411/"));
}

TEST_F(CleanDirectoryTest, RecycledDirectoryGivesOneLineAndLandsInTheTrash) {
    touch(proj + "/a/CVS/Entries", "entries");
    touch(proj + "/a/CVS/x.obj", "x");
    touch(proj + "/a/CVS/deep/y.obj", "y");
    touch(proj + "/a/z.obj", "z");

    clean(VectorRuleList{{"__history"}, {"CVS"}}, VectorRuleList{{"*.obj"}});

    EXPECT_THAT(lines, UnorderedElementsAre("Dir " + proj + "/a/CVS deleted",
                                            "File " + proj + "/a/z.obj deleted"));
    EXPECT_FALSE(exists(proj + "/a/CVS"));
    EXPECT_EQ(readFile(tmp / "data/Trash/files/CVS/Entries"), "entries");
    EXPECT_EQ(readFile(tmp / "data/Trash/files/CVS/x.obj"), "x");
    EXPECT_EQ(readFile(tmp / "data/Trash/files/CVS/deep/y.obj"), "y");
    const std::string info = readFile(tmp / "data/Trash/info/CVS.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
    EXPECT_NE(info.find("Path="), std::string::npos);
}

TEST_F(CleanDirectoryTest, FailedRecycleIsReportedThenTheDirectoryIsWalked) {
    // A trash below a regular file cannot be created, whoever runs the test.
    touch(tmp / "blocker", "");
    setenv("XDG_DATA_HOME", (tmp / "blocker/data").c_str(), 1);
    touch(proj + "/CVS/x.obj", "x");
    touch(proj + "/CVS/keep.txt", "k");
    touch(proj + "/CVS/sub/y.obj", "y");

    clean(VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});

    ASSERT_EQ(lines.size(), 3u);
    const std::string failed = "Failed to delete " + proj + "/CVS with status ";
    ASSERT_EQ(lines[0].substr(0, failed.size()), failed);
    const int status = std::atoi(lines[0].c_str() + failed.size());
    EXPECT_NE(status, 0);
    EXPECT_EQ(lines[0], failed + std::to_string(status));
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
                UnorderedElementsAre("File " + proj + "/CVS/x.obj deleted",
                                     "File " + proj + "/CVS/sub/y.obj deleted"));
    EXPECT_THAT(snapshot(proj), ElementsAre("CVS/", "CVS/keep.txt=k", "CVS/sub/"));
}

TEST_F(CleanDirectoryTest, LetterCaseCountsAndEachRuleKeepsToItsKindOfEntry) {
    touch(proj + "/CVS/in.obj");
    touch(proj + "/cvs/c.obj");
    touch(proj + "/a.obj");
    touch(proj + "/b.OBJ");
    touch(proj + "/d.obj/inside.txt"); // a directory named like a file pattern
    touch(proj + "/sub/CVS");          // a file named like a directory rule
    touch(proj + "/e.bak");

    clean(VectorRuleList{{"CVS"}, {"__history", false}},
          VectorRuleList{{"*.obj"}, {"*.bak", false}});

    EXPECT_THAT(lines, UnorderedElementsAre("Dir " + proj + "/CVS deleted",
                                            "File " + proj + "/cvs/c.obj deleted",
                                            "File " + proj + "/a.obj deleted"));
    EXPECT_THAT(snapshot(proj), ElementsAre("b.OBJ=", "cvs/", "d.obj/",
                                            "d.obj/inside.txt=", "e.bak=", "sub/", "sub/CVS="));
}

TEST_F(CleanDirectoryTest, EveryTickedItemThatMatchesMakesItsOwnAttempt) {
    touch(proj + "/a.obj");
    clean(kNoRules, VectorRuleList{{"*.obj"}, {"a.ob?"}});
    EXPECT_THAT(lines, ElementsAre("File " + proj + "/a.obj deleted",
                                   "Failed to delete file " + proj + "/a.obj"));
}

TEST_F(CleanDirectoryTest, GoOnIsAskedAtItsPaceAndATickItChangesCountsFromTheNextEntry) {
    for (int i = 0; i < 9; ++i) {
        touch(proj + "/f" + std::to_string(i) + ".obj");
    }
    VectorRuleList files{{"*.obj"}};
    std::vector<std::size_t> linesAtAsk;
    const WalkGoOn goOn = [&] {
        linesAtAsk.push_back(lines.size());
        // Unticked before the 4th entry, ticked again before the 7th.
        files.SetChecked(0, linesAtAsk.size() != 2);
        return true;
    };
    CleanDirectory(proj + "/*.*", kNoRules, files, goOn, WalkPace{3, nullptr});

    // Eleven entries: asked before the 1st, the 4th, the 7th and the 10th. Any three entries
    // hold a file, as only "." and ".." are none.
    ASSERT_EQ(linesAtAsk.size(), 4u);
    EXPECT_GE(linesAtAsk[1], 1u);
    EXPECT_EQ(linesAtAsk[2], linesAtAsk[1]) << "deleted while unticked";
    EXPECT_GT(linesAtAsk[3], linesAtAsk[2]) << "nothing deleted once ticked again";
    EXPECT_EQ(listDir(proj).size(), 9u - lines.size());
}

int stopNowAsked = 0;
bool StopAtThirdAsk() {
    return ++stopNowAsked >= 3;
}

TEST_F(CleanDirectoryTest, StopNowEndsEveryLevelAtOnce) {
    for (int i = 0; i < 5; ++i) {
        touch(proj + "/s/a" + std::to_string(i) + ".obj");
        touch(proj + "/s/t/b" + std::to_string(i) + ".obj");
    }
    stopNowAsked = 0;
    int goOnAsked = 0;
    CleanDirectory(
        proj + "/*.*", kNoRules, VectorRuleList{{"*.obj"}},
        [&] {
            ++goOnAsked;
            return true;
        },
        WalkPace{1000, &StopAtThirdAsk});

    // goOn took the first entry, stopNow the next two and stopped the walk at its third
    // answer, before the 4th entry, which lies below the top in any order of the listings: no
    // level went on, nor asked again.
    EXPECT_EQ(goOnAsked, 1);
    EXPECT_EQ(stopNowAsked, 3);
    EXPECT_LE(lines.size(), 2u);
    EXPECT_EQ(snapshot(proj).size(), 2u + 10u - lines.size());
}

TEST_F(CleanDirectoryTest, AnEscapeInADirectoryNameShowsInTheLinesBelowItAndNowhereElse) {
    touch(proj + "/n\nl/a.obj");
    touch(proj + "/n\nl/plain/b.obj");
    touch(proj + "/plain/t\tb.obj");
    touch(proj + "/plain/c.obj");
    clean(kNoRules, VectorRuleList{{"*.obj"}});
    EXPECT_THAT(lines, UnorderedElementsAre("File " + proj + "/n\\x0al/a.obj deleted",
                                            "File " + proj + "/n\\x0al/plain/b.obj deleted",
                                            "File " + proj + "/plain/t\\x09b.obj deleted",
                                            "File " + proj + "/plain/c.obj deleted"));
}

TEST_F(CleanDirectoryTest, EachPatternShapeFindsItsNamesAmongOthers) {
    for (const char* name : {"b.obj", "xy", "abc", "ab", "b.c", "y"}) {
        touch(proj + "/" + name);
    }
    clean(kNoRules, VectorRuleList{{"*.obj"}, {"x?"}, {"a*c"}});
    EXPECT_THAT(lines, UnorderedElementsAre("File " + proj + "/b.obj deleted",
                                            "File " + proj + "/xy deleted",
                                            "File " + proj + "/abc deleted"));
    EXPECT_THAT(listDir(proj), UnorderedElementsAre("ab", "b.c", "y"));
}

TEST_F(CleanDirectoryTest, NothingTickedLogsNothingAndChangesNothing) {
    touch(proj + "/a.obj", "a");
    touch(proj + "/CVS/b.obj", "b");
    touch(proj + "/s/__history/c.log", "c");
    const auto before = snapshot(proj);

    clean(VectorRuleList{{"__history", false}, {"CVS", false}},
          VectorRuleList{{"*.obj", false}, {"*.log", false}});
    clean(kNoRules, kNoRules);

    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(snapshot(proj), before);
}

TEST_F(CleanDirectoryTest, MissingTopDirectoryOrAFileInItsPlaceLogsNothing) {
    touch(tmp / "plain.obj");
    CleanDirectory(tmp / "missing/*.*", VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});
    CleanDirectory(tmp / "plain.obj/*.*", VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_TRUE(exists(tmp / "plain.obj"));
}

TEST_F(CleanDirectoryTest, ADirectoryThatCannotBeOpenedForWantOfDescriptorsStopsTheWalkWithALine) {
    // Nine levels, a file to delete in each; a few descriptors left to the walk, then one: the
    // top's own, which leaves none beside it.
    const std::string logPath = tmp / "clean.log";
    std::vector<std::string> levels{proj};
    for (int level = 0; level < 8; ++level) {
        levels.push_back(levels.back() + "/d" + std::to_string(level));
    }
    // Made from the deepest level up, so that each level's file is newer than the directory
    // beside it: tmpfs lists the newest entry first, and the file is then deleted (and its line
    // owed to the log file) before the walk goes down and runs short.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        touch(*level + "/a.obj");
    }
    CLog::Instance()->SetFile(logPath);
    std::vector<std::string> stops;
    for (const int spare : {4, 1}) {
        SCOPED_TRACE(spare);
        lines.clear();
        const std::vector<std::string> before = snapshot(proj);
        WalkOutcome outcome;
        {
            const FreeDescriptors few(spare);
            outcome = CleanDirectory(proj + "/*.*", kNoRules, VectorRuleList{{"*.obj"}});
        }
        EXPECT_EQ(outcome.status, EMFILE);
        ASSERT_FALSE(lines.empty());
        stops.push_back("Failed to open directory " + outcome.dir + " with status 24");
        EXPECT_EQ(lines.back(), stops.back());
        // It stopped there: nothing at or below that directory is touched.
        EXPECT_NE(std::find(levels.begin(), levels.end(), outcome.dir), levels.end())
            << outcome.dir;
        if (outcome.dir == proj) {
            EXPECT_EQ(snapshot(proj), before);
        } else {
            EXPECT_TRUE(exists(outcome.dir + "/a.obj")) << outcome.dir;
        }
    }
    // The first walk went some levels deep; the second could not open the top.
    EXPECT_EQ(stops.back(), "Failed to open directory " + proj + " with status 24");
    EXPECT_THAT(lines, ElementsAre(stops.back()));
    // Every file deleted has its line in the log file, beside the two stops.
    std::vector<std::string> expected = stops;
    for (const std::string& level : levels) {
        if (!exists(level + "/a.obj")) {
            expected.push_back("File " + level + "/a.obj deleted");
        }
    }
    EXPECT_GE(expected.size(), 4u);
    const std::vector<std::string> logged = LogMessages(readFile(logPath));
    EXPECT_THAT(logged, UnorderedElementsAreArray(expected));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), stops.back());
}

TEST_F(CleanDirectoryTest, DotEntriesAreNeitherMatchedNorEntered) {
    // With a top mask of 253 bytes the length bound lets a walk that took ".." climb two levels
    // at most, to the temporary directory and never above it: a faulty walk finds the files
    // planted there and touches nothing outside.
    const std::string head = tmp / "nested/";
    ASSERT_LT(head.size(), 200u);
    const std::string top = head + std::string(253 - 4 - head.size(), 'p');
    touch(head + "beside.obj", "parent's");
    touch(tmp / "above.obj", "grandparent's");
    touch(top + "/a.obj");
    touch(top + "/s/b.obj");

    CleanDirectory(top + "/*.*", VectorRuleList{{"."}, {".."}}, VectorRuleList{{"*.obj"}});

    EXPECT_THAT(lines, UnorderedElementsAre("File " + top + "/a.obj deleted",
                                            "File " + top + "/s/b.obj deleted"));
    EXPECT_EQ(readFile(head + "beside.obj"), "parent's");
    EXPECT_EQ(readFile(tmp / "above.obj"), "grandparent's");
    EXPECT_TRUE(isRealDir(top + "/s"));
}

TEST_F(CleanDirectoryTest, ReadOnlyFileIsReportedAndKept) {
    std::vector<std::string> expected;
    for (const mode_t mode : kModesWithoutWriteBits) {
        const std::string path = proj + "/" + modeName(mode) + ".obj";
        touch(path, "ro");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        expected.push_back("Failed to delete file " + path);
    }
    for (const mode_t mode : kModesWithAWriteBit) {
        const std::string path = proj + "/" + modeName(mode) + ".obj";
        touch(path, "rw");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        expected.push_back("File " + path + " deleted");
    }

    clean(kNoRules, VectorRuleList{{"*.obj"}});

    EXPECT_THAT(lines, UnorderedElementsAreArray(expected));
    for (const mode_t mode : kModesWithoutWriteBits) {
        // By its size and mode: a user other than root cannot read a file of mode 0000 back.
        struct stat st {};
        ASSERT_EQ(stat((proj + "/" + modeName(mode) + ".obj").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 2) << modeName(mode);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    for (const mode_t mode : kModesWithAWriteBit) {
        EXPECT_FALSE(exists(proj + "/" + modeName(mode) + ".obj"));
    }
}

// The sub-directory whose name brings mask and name together to 258 bytes is visited, the one
// that brings them to 259 is not; below the visited one the mask is 259 long, so nothing deeper
// is entered either.
void expectLengthBound(const std::string& top, std::vector<std::string>& lines) {
    const std::string mask = top + "/*.*";
    ASSERT_LT(mask.size(), 200u);
    const std::string visited = "v" + std::string(258 - mask.size() - 1, 'x');
    const std::string refused = "r" + std::string(259 - mask.size() - 1, 'x');
    ASSERT_EQ(mask.size() + visited.size(), 258u);
    ASSERT_EQ(mask.size() + refused.size(), 259u);
    touch(top + "/" + visited + "/x.obj");
    touch(top + "/" + visited + "/d/y.obj");
    touch(top + "/" + refused + "/x.obj");

    CleanDirectory(mask, kNoRules, VectorRuleList{{"*.obj"}});

    EXPECT_THAT(lines, ElementsAre("File " + top + "/" + visited + "/x.obj deleted"));
    EXPECT_TRUE(exists(top + "/" + visited + "/d/y.obj"));
    EXPECT_TRUE(exists(top + "/" + refused + "/x.obj"));
}

TEST_F(CleanDirectoryTest, LengthBoundWithAnElevenByteTopMask) {
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    mkdirp(tmp / "abcdefg"); // "abcdefg/*.*": 11 bytes; the names are 247 and 248 bytes long
    expectLengthBound("abcdefg", lines);
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(CleanDirectoryTest, LengthBoundWithALongAbsoluteTopMask) {
    const std::string head = tmp / "nested/";
    ASSERT_LT(head.size(), 90u);
    const std::string top = head + std::string(100 - 4 - head.size(), 'p');
    mkdirp(top);
    expectLengthBound(top, lines);
}

// The bound counts characters, not bytes: with a 140-character mask, a name of 118 characters
// (238 bytes, which counted as bytes were far beyond it) is visited and one of 119 is not.
TEST_F(CleanDirectoryTest, LengthBoundCountsCharactersNotBytes) {
    const std::string head = tmp / "n/";
    ASSERT_LT(head.size(), 90u);
    const std::string top = head + std::string(140 - 4 - head.size(), 'p');
    const std::string mask = top + "/*.*";
    ASSERT_EQ(mask.size(), 140u);
    std::string e117;
    for (int i = 0; i < 117; ++i) {
        e117 += "\xc3\xa9"; // "é"
    }
    const std::string smiley = "\xf0\x9f\x98\x80"; // one character, two UTF-16 units
    const std::string visited = smiley + e117;     // 118 characters
    const std::string refused = smiley + e117 + "\xc3\xa9";
    ASSERT_EQ(visited.size(), 238u);
    touch(top + "/" + visited + "/x.obj");
    touch(top + "/" + visited + "/d/y.obj"); // its mask is 259 characters: not entered
    touch(top + "/" + refused + "/x.obj");

    CleanDirectory(mask, kNoRules, VectorRuleList{{"*.obj"}});

    EXPECT_THAT(lines, ElementsAre("File " + top + "/" + visited + "/x.obj deleted"));
    EXPECT_TRUE(exists(top + "/" + visited + "/d/y.obj"));
    EXPECT_TRUE(exists(top + "/" + refused + "/x.obj"));
}

TEST_F(CleanDirectoryTest, NameWithPercentIsReportedAsItIs) {
    touch(proj + "/100%s%d%n.obj");
    touch(proj + "/50%/CVS/a");
    clean(VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});
    EXPECT_THAT(lines, UnorderedElementsAre("File " + proj + "/100%s%d%n.obj deleted",
                                            "Dir " + proj + "/50%/CVS deleted"));
    EXPECT_FALSE(exists(proj + "/100%s%d%n.obj"));
}

TEST_F(CleanDirectoryTest, ControlBytesInAPathCannotBreakTheReportIntoLines) {
    const std::string forged = "a\n2026-01-01 00:00:00.000  File /etc/passwd deleted\n.obj";
    touch(proj + "/" + forged);
    touch(proj + "/tab\tdir/back\\slash.obj");
    touch(proj + "/cr\rdir/CVS/x");
    CLog::Instance()->SetFile(tmp / "clean.log");

    clean(VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});

    EXPECT_THAT(lines, UnorderedElementsAre(
                           "File " + proj +
                               "/a\\x0a2026-01-01 00:00:00.000  File /etc/passwd deleted\\x0a.obj "
                               "deleted",
                           "File " + proj + "/tab\\x09dir/back\\\\slash.obj deleted",
                           "Dir " + proj + "/cr\\x0ddir/CVS deleted"));
    const std::string file = readFile(tmp / "clean.log");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), 0);
    EXPECT_FALSE(exists(proj + "/" + forged));
    EXPECT_FALSE(exists(proj + "/tab\tdir/back\\slash.obj"));
    EXPECT_TRUE(exists(tmp / "data/Trash/files/CVS/x"));
}

TEST_F(CleanDirectoryTest, NameThatIsNotUtf8IsDeletedAndReportedWithItsBytes) {
    const std::string name = "caf\xe9-\xff\xfe.obj";
    touch(proj + "/" + name);
    touch(proj + "/\xc3(/CVS/x");
    clean(VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});
    EXPECT_THAT(lines, UnorderedElementsAre("File " + proj + "/" + name + " deleted",
                                            "Dir " + proj + "/\xc3(/CVS deleted"));
    EXPECT_FALSE(exists(proj + "/" + name));
    EXPECT_TRUE(exists(tmp / "data/Trash/files/CVS/x"));
}

TEST_F(CleanDirectoryTest, LinksAreNeverFollowedNorTrashedAndAMatchingLinkGoesAlone) {
    const std::string outside = tmp / "outside";
    touch(outside + "/a.obj", "a");
    touch(outside + "/sub/b.obj", "b");
    touch(outside + "/CVS/c.obj", "c");
    touch(outside + "/__history/d.obj", "d");
    touch(outside + "/target.obj", "t");
    const auto before = snapshot(outside);

    touch(proj + "/own.obj");
    symlink(outside, proj + "/linked");
    symlink(outside + "/CVS", proj + "/CVS");
    symlink(outside + "/__history", proj + "/__history");
    symlink(outside + "/target.obj", proj + "/file.obj");
    symlink(outside, proj + "/dir.obj");

    clean(VectorRuleList{{"__history"}, {"CVS"}}, VectorRuleList{{"*.obj"}});

    EXPECT_THAT(lines, UnorderedElementsAre("File " + proj + "/own.obj deleted",
                                            "File " + proj + "/file.obj deleted",
                                            "File " + proj + "/dir.obj deleted"));
    EXPECT_EQ(snapshot(outside), before);
    EXPECT_THAT(snapshot(proj), ElementsAre("CVS@", "__history@", "linked@"));
    EXPECT_FALSE(exists(tmp / "data/Trash/files"));
}

TEST(Confinement, NothingOutsideTheTestTreeCanBeRemoved) {
    TempDir inside;
    TempDir outside;
    touch(outside / "x.obj");
    touch(outside / "CVS/e");
    touch(inside / "y.obj");
    // Confined in a child, so that this process can still sweep `outside` afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!ConfineChangesTo({inside.path()})) {
            ExitChild(2);
        }
        const int outsideFd = open(outside.path().c_str(), O_RDONLY | O_DIRECTORY);
        const int insideFd = open(inside.path().c_str(), O_RDONLY | O_DIRECTORY);
        const bool held = !DeleteFileAt(outsideFd, "x.obj") &&
                          SendToRecycleBin(outsideFd, "CVS") != 0 &&
                          DeleteFileAt(insideFd, "y.obj");
        ExitChild(held ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(testtree::EndedWithin(child, std::chrono::seconds(60), status))
        << "the child still ran after 60 s, and was ended";
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "Landlock unavailable";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(exists(outside / "x.obj"));
    EXPECT_TRUE(exists(outside / "CVS/e"));
    EXPECT_FALSE(exists(inside / "y.obj"));
}

namespace {

// A receiver that, at the first line beginning with `trigger`, moves the directory `victim` to
// `movedTo` and puts a link to `outside` in its place, as a second process could.
struct SwapAtLine {
    SwapAtLine(std::string trigger, std::string victim, std::string movedTo, std::string outside)
        : trigger(std::move(trigger)), victim(std::move(victim)), movedTo(std::move(movedTo)),
          outside(std::move(outside)) {}

    std::string trigger;
    std::string victim;
    std::string movedTo;
    std::string outside;
    std::vector<std::string> lines;
    bool swapped = false;

    static void Receive(void* context, const char* line) {
        auto* self = static_cast<SwapAtLine*>(context);
        const std::string message = testtree::LogMessage(line);
        self->lines.push_back(message);
        if (!self->swapped && message.rfind(self->trigger, 0) == 0) {
            self->swapped = rename(self->victim.c_str(), self->movedTo.c_str()) == 0 &&
                            ::symlink(self->outside.c_str(), self->victim.c_str()) == 0;
        }
    }
};

// Fills `dir` with "f<n>.obj" files until at least one of them comes before `entry` in the
// order the directory is read in, so that a file's line can come before the walk reaches it.
void fillBefore(const std::string& dir, const std::string& entry) {
    for (int n = 0; n < 500; ++n) {
        touch(dir + "/f" + std::to_string(n) + ".obj", "project");
        const auto order = readdirOrder(dir);
        if (order.front() != entry) {
            return;
        }
    }
    FAIL() << "no file comes before " << entry;
}

} // namespace

TEST_F(CleanDirectoryTest, DirectorySwappedForALinkWhileItIsWalkedLeadsNowhereElse) {
    const std::string outside = tmp / "outside";
    const std::string moved = tmp / "moved";
    for (int n = 0; n < 50; ++n) {
        const std::string name = "/x" + std::to_string(n) + ".obj";
        touch(proj + "/sub" + name, "project");
        touch(outside + name, "outside");
    }
    touch(proj + "/sub/keep.txt", "k");
    touch(outside + "/deeper/y.obj", "outside");
    const auto before = snapshot(outside);
    SwapAtLine swap{"File " + proj + "/sub/", proj + "/sub", moved, outside};
    CLog::Instance()->callback = &SwapAtLine::Receive;
    CLog::Instance()->callbackData = &swap;

    clean(VectorRuleList{{"deeper"}}, VectorRuleList{{"*.obj"}});

    ASSERT_TRUE(swap.swapped);
    EXPECT_EQ(snapshot(outside), before);
    // One line for each project file, each of them gone from the directory that held it.
    std::vector<std::string> expected;
    for (int n = 0; n < 50; ++n) {
        expected.push_back("File " + proj + "/sub/x" + std::to_string(n) + ".obj deleted");
    }
    EXPECT_THAT(swap.lines, UnorderedElementsAreArray(expected));
    EXPECT_THAT(snapshot(moved), ElementsAre("keep.txt=k"));
}

TEST_F(CleanDirectoryTest, ParentSwappedForALinkBeforeItsDirectoryIsTrashedLeadsNowhereElse) {
    const std::string outside = tmp / "outside";
    const std::string moved = tmp / "moved";
    touch(proj + "/a/CVS/Entries", "project");
    fillBefore(proj + "/a", "CVS");
    touch(outside + "/CVS/Entries", "outside");
    touch(outside + "/f0.obj", "outside");
    const auto before = snapshot(outside);
    const auto files = readdirOrder(proj + "/a");
    SwapAtLine swap{"File " + proj + "/a/", proj + "/a", moved, outside};
    CLog::Instance()->callback = &SwapAtLine::Receive;
    CLog::Instance()->callbackData = &swap;

    clean(VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});

    ASSERT_TRUE(swap.swapped);
    EXPECT_EQ(snapshot(outside), before);
    std::vector<std::string> expected = {"Dir " + proj + "/a/CVS deleted"};
    for (const std::string& name : files) {
        if (name != "CVS") {
            expected.push_back("File " + proj + "/a/" + name + " deleted");
        }
    }
    EXPECT_THAT(swap.lines, UnorderedElementsAreArray(expected));
    EXPECT_THAT(listDir(moved), IsEmpty());
    // The directory from the project went to the trash; its info file names the place as the
    // walk named it, as the log line does (the walk's path, not the kernel's of the moment).
    EXPECT_EQ(readFile(tmp / "data/Trash/files/CVS/Entries"), "project");
    EXPECT_THAT(readFile(tmp / "data/Trash/info/CVS.trashinfo"),
                testing::HasSubstr("Path=" + proj + "/a/CVS\n"));
}

// The log file moved away and a FIFO put in its place after the fifth line: the walk goes on
// without waiting for a reader, every deletion still reaches the receiver, and the FIFO gets
// nothing. In a child process, so that a walk that waits fails within the deadline.
TEST_F(CleanDirectoryTest, ALogFileSwappedForAFifoDuringTheWalkNeitherHoldsItNorLosesALine) {
    const std::string logPath = tmp / "clean.log";
    for (int n = 0; n < 20; ++n) {
        touch(proj + "/x" + std::to_string(n) + ".obj", "x");
    }
    struct SwapToFifo {
        std::string logPath;
        std::vector<std::string> lines;
        static void Receive(void* context, const char* line) {
            auto* self = static_cast<SwapToFifo*>(context);
            self->lines.emplace_back(line);
            if (self->lines.size() == 5) {
                const std::string fifo = self->logPath + ".fifo";
                if (rename(self->logPath.c_str(), (self->logPath + ".before").c_str()) != 0 ||
                    mkfifo(fifo.c_str(), 0644) != 0 ||
                    rename(fifo.c_str(), self->logPath.c_str()) != 0) {
                    ExitChild(2);
                }
            }
        }
    } swap{logPath, {}};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CLog::Instance()->SetFile(logPath);
        CLog::Instance()->callback = &SwapToFifo::Receive;
        CLog::Instance()->callbackData = &swap;
        clean(kNoRules, VectorRuleList{{"*.obj"}});
        ExitChild(swap.lines.size() == 20 ? 0 : 1);
    }
    int status = 0;
    if (!EndedWithin(child, std::chrono::seconds(10), status)) {
        FAIL() << "the walk still waited after 10 s; left: " << listDir(proj).size() << " files";
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: lines missing, 2: swap failed";
    EXPECT_THAT(listDir(proj), IsEmpty());
    const std::string before = readFile(logPath + ".before");
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 5) << before;
    struct stat st {};
    ASSERT_EQ(lstat(logPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CleanDirectoryTest, TheHomeTrashInsideTheProjectIsLeftAlone) {
    // The project is the home folder, which holds the trash.
    const std::string home = tmp.path();
    touch(home + "/a/CVS/Entries", "e");
    touch(home + "/b/__history/old.obj", "o");
    touch(home + "/c.obj", "c");
    CleanDirectory(home + "/*.*", VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});
    CleanDirectory(home + "/*.*", VectorRuleList{{"__history"}}, kNoRules);
    ASSERT_THAT(lines, UnorderedElementsAre("Dir " + home + "/a/CVS deleted",
                                            "File " + home + "/b/__history/old.obj deleted",
                                            "File " + home + "/c.obj deleted",
                                            "Dir " + home + "/b/__history deleted"));
    touch(tmp / "data/Trash/files/__history/again.obj", "a");
    const auto trash = snapshot(tmp / "data/Trash");
    lines.clear();

    // Neither a second clean nor one named at the trash itself touches anything in it.
    CleanDirectory(home + "/*.*", VectorRuleList{{"CVS"}, {"__history"}},
                   VectorRuleList{{"*.obj"}, {"*"}});
    CleanDirectory(tmp / "data/Trash/files/*.*", VectorRuleList{{"CVS"}, {"__history"}},
                   VectorRuleList{{"*.obj"}, {"*"}});

    EXPECT_EQ(snapshot(tmp / "data/Trash"), trash);
    for (const std::string& line : lines) {
        EXPECT_THAT(line, testing::Not(testing::HasSubstr("/data/Trash"))) << line;
    }
}

// A control byte is shown as four characters, so a path of them can outgrow the line: its middle
// is left out, and the line still ends with what happened.
TEST_F(CleanDirectoryTest, APathTooLongForTheLineIsShortenedInItsMiddleAndTheOutcomeStays) {
    const std::string fits(200, '\x01');
    const std::string deleted = std::string(240, '\x02') + ".obj";
    const std::string dir(150, '\x03');
    const std::string kept = std::string(250, '\x04') + ".obj";
    touch(proj + "/" + fits + ".obj");
    touch(proj + "/" + deleted);
    touch(proj + "/" + dir + "/" + kept, "k");
    ASSERT_EQ(chmod((proj + "/" + dir + "/" + kept).c_str(), 0444), 0);
    CLog::Instance()->SetFile(tmp / "clean.log");

    clean(kNoRules, VectorRuleList{{"*.obj"}});

    ASSERT_EQ(lines.size(), 3u);
    std::string escapedFits;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        escapedFits += "\\x01";
    }
    const std::string shortened = "File " + proj + "/\\x02\\x02";
    const std::string failed = "Failed to delete file " + proj + "/\\x03\\x03";
    EXPECT_THAT(lines,
                UnorderedElementsAre("File " + proj + "/" + escapedFits + ".obj deleted",
                                     testing::StartsWith(shortened), testing::StartsWith(failed)));
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_LE(line.size(), static_cast<std::size_t>(CLog::kMaxMessageLength));
        if (line.rfind(shortened, 0) == 0) {
            EXPECT_THAT(line, testing::EndsWith("\\x02\\x02\\x02.obj deleted"));
            EXPECT_THAT(line, testing::HasSubstr(kShortenedMark));
        } else if (line.rfind(failed, 0) == 0) {
            EXPECT_THAT(line, testing::EndsWith("\\x04\\x04\\x04.obj"));
            EXPECT_THAT(line, testing::HasSubstr(kShortenedMark));
        }
    }
    // The file has the same three lines whole.
    const std::string file = readFile(tmp / "clean.log");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\x02'), 0);
    EXPECT_NE(file.find(".obj deleted\n"), std::string::npos);
    EXPECT_FALSE(exists(proj + "/" + deleted));
    EXPECT_EQ(readFile(proj + "/" + dir + "/" + kept), "k");
}

// A CVS directory swapped between its listing and its move, for a link to an outside directory
// or for another directory, at either moment a move gives: before it looks at the entry, or
// between that look and the rename. Only what was listed goes to the trash: every "Dir X
// deleted" line names a directory now in the trash, each swapped one is put back (or left) under
// its name with a failure line of ESTALE, and nothing outside the project is touched.
struct WalkSwap {
    const char* name;
    recycle_testing::Moment moment;
    bool toLink;
};

class CleanDirectorySwapTest : public CleanDirectoryTest,
                               public testing::WithParamInterface<WalkSwap> {
protected:
    void TearDown() override {
        recycle_testing::SetSwapHook({});
        CleanDirectoryTest::TearDown();
    }
};

TEST_P(CleanDirectorySwapTest, OnlyTheListedDirectoryGoesToTheTrash) {
    const std::string outside = tmp / "outside";
    touch(outside + "/Entries", "outside");
    for (int n = 0; n < 6; ++n) {
        touch(proj + "/p" + std::to_string(n) + "/CVS/Entries", "listed " + std::to_string(n));
    }
    const auto outsideBefore = snapshot(outside);
    // Every other move finds something else under the name.
    int moves = 0;
    std::vector<std::string> swapped;
    recycle_testing::SetSwapHook(
        [&](recycle_testing::Moment moment, int dirFd, const std::string& name) {
            if (moment != GetParam().moment || moves++ % 2 == 0) {
                return;
            }
            ASSERT_EQ(renameat(dirFd, name.c_str(), dirFd, "listed"), 0);
            if (GetParam().toLink) {
                ASSERT_EQ(symlinkat(outside.c_str(), dirFd, name.c_str()), 0);
            } else {
                ASSERT_EQ(mkdirat(dirFd, name.c_str(), 0700), 0);
            }
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", dirFd);
            char path[4096] = {};
            ASSERT_GT(readlink(self, path, sizeof path - 1), 0);
            swapped.push_back(std::string(path) + "/" + name);
            // What took the name holds a file the walk would delete, were it to go in.
            if (!GetParam().toLink) {
                touch(swapped.back() + "/planted.obj", "planted");
            }
        });

    clean(VectorRuleList{{"CVS"}}, VectorRuleList{{"*.obj"}});

    ASSERT_EQ(swapped.size(), 3u);
    ASSERT_EQ(lines.size(), 6u);
    std::vector<std::string> inTrash;
    for (const std::string& name : listDir(tmp / "data/Trash/files")) {
        inTrash.push_back(readFile(tmp / ("data/Trash/files/" + name + "/Entries")));
    }
    const std::string deleted = " deleted";
    const std::string failed = "Failed to delete ";
    std::vector<std::string> movedLines;
    for (const std::string& line : lines) {
        if (line.size() > deleted.size() &&
            line.compare(line.size() - deleted.size(), deleted.size(), deleted) == 0) {
            // "Dir <proj>/pN/CVS deleted": the directory listed there is in the trash.
            const std::string path = line.substr(4, line.size() - 4 - deleted.size());
            const std::string n = path.substr(proj.size() + 2, 1);
            EXPECT_THAT(inTrash, testing::Contains("listed " + n)) << line;
            EXPECT_FALSE(exists(path.substr(0, path.size() - 3) + "listed")) << line;
            movedLines.push_back(line);
        } else {
            ASSERT_EQ(line.compare(0, failed.size(), failed), 0) << line;
            const std::string path =
                line.substr(failed.size(), line.find(" with status ") - failed.size());
            EXPECT_EQ(line, failed + path + " with status " + std::to_string(ESTALE));
            EXPECT_THAT(swapped, testing::Contains(path));
            // The listed directory stays where the swap put it, what took its name under it.
            const std::string dir = path.substr(0, path.size() - 3);
            EXPECT_EQ(readFile(dir + "listed/Entries"), "listed " + dir.substr(dir.size() - 2, 1));
            struct stat st {};
            ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(S_ISLNK(st.st_mode), GetParam().toLink) << path;
            // Not the listed directory: the walk does not go into it either.
            if (!GetParam().toLink) {
                EXPECT_TRUE(exists(path + "/planted.obj")) << path;
            }
        }
    }
    EXPECT_EQ(movedLines.size(), 3u);
    EXPECT_EQ(inTrash.size(), 3u);
    EXPECT_EQ(listDir(tmp / "data/Trash/info").size(), 3u);
    EXPECT_EQ(snapshot(outside), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CleanDirectorySwapTest,
    testing::Values(WalkSwap{"LinkBeforeTheLook", recycle_testing::Moment::BeforeLook, true},
                    WalkSwap{"DirectoryBeforeTheLook", recycle_testing::Moment::BeforeLook, false},
                    WalkSwap{"LinkBeforeTheMove", recycle_testing::Moment::BeforeMove, true},
                    WalkSwap{"DirectoryBeforeTheMove", recycle_testing::Moment::BeforeMove, false}),
    [](const testing::TestParamInfo<WalkSwap>& info) { return std::string(info.param.name); });

// The records of a clean are made durable once, when the walk ends: also when it was stopped,
// and not at all when nothing went to the trash.
TEST_F(CleanDirectoryTest, TheTrashRecordsAreFlushedOncePerCleanThatMovedSomething) {
    for (int n = 0; n < 4; ++n) {
        touch(proj + "/p" + std::to_string(n) + "/CVS/Entries", "e");
    }
    touch(proj + "/x.obj", "x");
    int before = recycle_testing::Flushes();
    clean(kNoRules, VectorRuleList{{"*.obj"}});
    EXPECT_EQ(recycle_testing::Flushes(), before);

    before = recycle_testing::Flushes();
    clean(VectorRuleList{{"CVS"}}, kNoRules);
    EXPECT_EQ(listDir(tmp / "data/Trash/files").size(), 4u);
    EXPECT_EQ(recycle_testing::Flushes(), before + 1);

    for (int n = 0; n < 4; ++n) {
        touch(proj + "/q" + std::to_string(n) + "/CVS/Entries", "e");
    }
    before = recycle_testing::Flushes();
    lines.clear();
    const WalkGoOn stopAfterAMove = [&] { return lines.empty(); };
    CleanDirectory(proj + "/*.*", VectorRuleList{{"CVS"}}, kNoRules, stopAfterAMove);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(listDir(tmp / "data/Trash/files").size(), 5u);
    EXPECT_EQ(recycle_testing::Flushes(), before + 1);
}
