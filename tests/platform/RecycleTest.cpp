#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildExit.h"
#include "Confine.h"
#include "FileUtils.h"
#include "Recycle.h"
#include "TempTree.h"
#include "TrashTestSupport.h"

using namespace testtree;
using namespace trashtest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;

namespace {

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

class RecycleTest : public testing::Test {
protected:
    void SetUp() override { SandboxIn(tmp.path()); }
    TempDir tmp;
    const std::string home = tmp / "data/Trash";
};

} // namespace

TEST_F(RecycleTest, MovesTheWholeDirectoryAfterWritingItsInfoFile) {
    // Half an hour off any whole-hour zone, so that a date in UTC cannot pass for local time.
    setenv("TZ", "QQQ-05:30", 1);
    tzset();
    touch(tmp / "proj/CVS/Entries", "e");
    touch(tmp / "proj/CVS/deep/x.obj", "x");
    symlink(tmp / "proj/CVS/Entries", tmp / "proj/CVS/link");

    const std::string before = localTimeNow();
    ASSERT_EQ(trash(tmp / "proj/CVS"), 0);
    const std::string after = localTimeNow();

    EXPECT_FALSE(exists(tmp / "proj/CVS"));
    EXPECT_EQ(readFile(home + "/files/CVS/Entries"), "e");
    EXPECT_EQ(readFile(home + "/files/CVS/deep/x.obj"), "x");
    char target[512] = {};
    ASSERT_GT(readlink((home + "/files/CVS/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), tmp / "proj/CVS/Entries");

    const std::string info = readFile(home + "/info/CVS.trashinfo");
    const std::string head = "[Trash Info]\nPath=" + tmp / "proj/CVS" + "\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head);
    const std::string date = info.substr(head.size());
    EXPECT_THAT(date, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n"));
    EXPECT_GE(date.substr(0, 19), before);
    EXPECT_LE(date.substr(0, 19), after);
}

TEST_F(RecycleTest, ClashingNamesTakeTheNextFreeSuffixAndReplaceNothing) {
    for (const char* dir : {"a", "b", "c", "d"}) {
        touch(tmp / ("proj/" + std::string(dir) + "/CVS/from"), dir);
    }
    ASSERT_EQ(trash(tmp / "proj/a/CVS"), 0);
    ASSERT_EQ(trash(tmp / "proj/b/CVS"), 0);
    // Left over by some other program: an entry without info file, an info file without entry.
    touch(home + "/files/CVS.3/orphan", "o");
    touch(home + "/info/CVS.5.trashinfo", "stale");
    ASSERT_EQ(trash(tmp / "proj/c/CVS"), 0);
    ASSERT_EQ(trash(tmp / "proj/d/CVS"), 0);

    EXPECT_EQ(readFile(home + "/files/CVS/from"), "a");
    EXPECT_EQ(readFile(home + "/files/CVS.2/from"), "b");
    EXPECT_EQ(readFile(home + "/files/CVS.3/orphan"), "o");
    EXPECT_EQ(readFile(home + "/files/CVS.4/from"), "c");
    EXPECT_EQ(readFile(home + "/files/CVS.6/from"), "d");
    EXPECT_EQ(listDir(home + "/files"),
              (std::vector<std::string>{"CVS", "CVS.2", "CVS.3", "CVS.4", "CVS.6"}));
    EXPECT_EQ(listDir(home + "/info"),
              (std::vector<std::string>{"CVS.2.trashinfo", "CVS.4.trashinfo", "CVS.5.trashinfo",
                                        "CVS.6.trashinfo", "CVS.trashinfo"}));
    EXPECT_EQ(readFile(home + "/info/CVS.5.trashinfo"), "stale");
    EXPECT_THAT(readFile(home + "/info/CVS.6.trashinfo"),
                HasSubstr("Path=" + tmp / "proj/d/CVS\n"));
}

TEST_F(RecycleTest, LongNamesAreShortenedInTheTrashWithRoomForTheSuffixAndKeptWholeInTheirPath) {
    // Both shorten to the same 245 bytes; the second needs ".2" and still fits.
    const std::string first = std::string(250, 'n') + "first";
    const std::string second = std::string(250, 'n') + "secnd";
    touch(tmp / (first + "/f"), "1");
    touch(tmp / (second + "/f"), "2");
    ASSERT_EQ(trash(tmp / first), 0);
    ASSERT_EQ(trash(tmp / second), 0);
    const std::string kept(255 - std::string(".trashinfo").size(), 'n');
    const std::string keptBeforeSuffix = kept.substr(2) + ".2";
    EXPECT_EQ(readFile(home + "/files/" + kept + "/f"), "1");
    EXPECT_EQ(readFile(home + "/files/" + keptBeforeSuffix + "/f"), "2");
    EXPECT_THAT(readFile(home + "/info/" + kept + ".trashinfo"),
                HasSubstr("Path=" + tmp / first + "\n"));
    EXPECT_THAT(readFile(home + "/info/" + keptBeforeSuffix + ".trashinfo"),
                HasSubstr("Path=" + tmp / second + "\n"));
}

TEST_F(RecycleTest, PastTheCountedSuffixesANameTakesARandomOneThatTheToolsListAndRestore) {
    // CVS and CVS.2 to CVS.9 taken; the next two take random suffixes, each its own.
    std::vector<std::string> projects;
    for (int i = 0; i < 11; ++i) {
        projects.push_back(tmp / ("proj/p" + std::to_string(i)));
        touch(projects.back() + "/CVS/from", std::to_string(i));
        ASSERT_EQ(trash(projects.back() + "/CVS"), 0) << i;
    }
    std::vector<std::string> randomNames;
    for (const std::string& name : listDir(home + "/files")) {
        if (!std::regex_match(name, std::regex("CVS(\\.[2-9])?"))) {
            randomNames.push_back(name);
        }
    }
    ASSERT_EQ(listDir(home + "/files").size(), 11u);
    ASSERT_EQ(randomNames.size(), 2u);
    for (const std::string& name : randomNames) {
        EXPECT_THAT(name, MatchesRegex("CVS\\.[0-9a-f]{16}"));
        EXPECT_TRUE(exists(home + "/info/" + name + ".trashinfo")) << name;
    }
    EXPECT_EQ(readFile(home + "/files/CVS.9/from"), "8");

    const auto [listed, listStatus] = run("trash-list");
    ASSERT_EQ(listStatus, 0) << listed;
    EXPECT_THAT(listed, HasSubstr(" " + projects[10] + "/CVS\n"));
    const auto [restored, restoreStatus] =
        run("echo 0 | trash-restore " + shellQuoted(projects[10]));
    ASSERT_EQ(restoreStatus, 0) << restored;
    EXPECT_EQ(readFile(projects[10] + "/CVS/from"), "10");
    EXPECT_EQ(listDir(home + "/files").size(), 10u);
    EXPECT_EQ(listDir(home + "/info").size(), 10u);
}

TEST_F(RecycleTest, NameThatIsNotUtf8IsMovedAsItsBytesAndEncodedInItsPath) {
    const std::string name = "dir \xff%\n";
    touch(tmp / (name + "/f"), "f");
    ASSERT_EQ(trash(tmp / name), 0);
    EXPECT_FALSE(exists(tmp / name));
    EXPECT_EQ(readFile(home + "/files/" + name + "/f"), "f");
    EXPECT_THAT(readFile(home + "/info/" + name + ".trashinfo"),
                HasSubstr("Path=" + tmp / "dir%20%FF%25%0A\n"));
}

TEST_F(RecycleTest, TheTrashToolsListAndRestoreWhatWasMoved) {
    const std::string dir = tmp / "proj/sp ace%\xc3\xa9";
    touch(dir + "/CVS/Entries", "e");
    touch(dir + "/CVS/deep/x", "x");
    ASSERT_EQ(trash(dir + "/CVS"), 0);
    EXPECT_THAT(readFile(home + "/info/CVS.trashinfo"),
                HasSubstr("Path=" + tmp / "proj/sp%20ace%25%C3%A9/CVS\n"));

    const auto [listed, listStatus] = run("trash-list");
    ASSERT_EQ(listStatus, 0) << listed << "(trash-list comes with the package trash-cli)";
    EXPECT_THAT(listed, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} " + dir + "/CVS\n"));

    // GIO reads the trash through its daemon, which a bus of the test's own starts.
    {
        const PrivateBus bus(tmp.path());
        ASSERT_FALSE(bus.address().empty()) << bus.seen();
        const auto [gio, gioStatus] = run("DBUS_SESSION_BUS_ADDRESS=" + shellQuoted(bus.address()) +
                                          " timeout 30 gio list trash://");
        ASSERT_EQ(gioStatus, 0) << gio << "(trash:// comes with the package gvfs)";
        EXPECT_THAT(gio, MatchesRegex("(.*\n)?CVS\n(.*\n)?"));
    }

    const auto [restored, restoreStatus] = run("echo 0 | trash-restore " + shellQuoted(dir));
    ASSERT_EQ(restoreStatus, 0) << restored;
    EXPECT_EQ(readFile(dir + "/CVS/Entries"), "e");
    EXPECT_EQ(readFile(dir + "/CVS/deep/x"), "x");
    EXPECT_THAT(listDir(home + "/files"), IsEmpty());
    EXPECT_THAT(listDir(home + "/info"), IsEmpty());
}

// A session holds the trash from its first move: one removed meanwhile is found and made again
// when a move into the held one fails, and the record of a move names the place from the path
// the walk gave, its top as the kernel knows it (here reached through a link).
TEST_F(RecycleTest, ASessionFindsTheTrashAgainWhenItWasRemovedAndRecordsTheWalksPath) {
    touch(tmp / "real/a/CVS/from", "a");
    touch(tmp / "real/b/CVS/from", "b");
    symlink(tmp / "real", tmp / "named");
    const OpenDir top(tmp / "named");
    const OpenDir a(tmp / "named/a");
    const OpenDir b(tmp / "named/b");
    const auto listed = [](const OpenDir& dir) {
        struct stat st {};
        EXPECT_EQ(fstatat(dir.fd, "CVS", &st, AT_SYMLINK_NOFOLLOW), 0);
        return static_cast<std::uint64_t>(st.st_ino);
    };
    RecycleSession session(top.fd, tmp / "named/");
    ASSERT_EQ(session.Send(a.fd, "CVS", listed(a), tmp / "named/a/"), 0);
    EXPECT_THAT(readFile(home + "/info/CVS.trashinfo"), HasSubstr("Path=" + tmp / "real/a/CVS\n"));
    ASSERT_EQ(run("rm -rf " + shellQuoted(home)).second, 0);

    ASSERT_EQ(session.Send(b.fd, "CVS", listed(b), tmp / "named/b/"), 0);
    session.End();
    EXPECT_EQ(readFile(home + "/files/CVS/from"), "b");
    EXPECT_THAT(readFile(home + "/info/CVS.trashinfo"), HasSubstr("Path=" + tmp / "real/b/CVS\n"));
}

TEST_F(RecycleTest, FailedMoveLeavesTheEntryInPlaceAndNoInfoFile) {
    EXPECT_EQ(trash(tmp / "missing"), ENOENT);

    // A directory cannot go into a trash that lies inside it.
    touch(tmp / "proj/CVS/x", "x");
    setenv("XDG_DATA_HOME", (tmp / "proj/CVS/data").c_str(), 1);
    EXPECT_EQ(trash(tmp / "proj/CVS"), EINVAL);
    EXPECT_EQ(readFile(tmp / "proj/CVS/x"), "x");
    EXPECT_THAT(listDir(tmp / "proj/CVS/data/Trash/info"), IsEmpty());
    EXPECT_THAT(listDir(tmp / "proj/CVS/data/Trash/files"), IsEmpty());
}

// A home trash of a hostile shape refuses the move with the error number of the call that
// failed, not of a later step; the entry stays and no info file is left. Each case in a child
// process, as an unprivileged user when the test runs as root, for whom no mode refuses anything.
struct HostileTrash {
    const char* name;
    std::function<void(const std::string& trash, const std::string& elsewhere)> shape;
    int expected;
};

class RecycleHostileTrashTest : public testing::TestWithParam<HostileTrash> {};

TEST_P(RecycleHostileTrashTest, RefusesWithTheErrnoOfTheFirstFailure) {
    TempDir tmp;
    const std::string trashDir = tmp / "data/Trash";
    mkdirp(trashDir);
    mkdirp(tmp / "elsewhere");
    touch(tmp / "proj/CVS/x", "x");
    GetParam().shape(trashDir, tmp / "elsewhere");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            if (chmod(ProcessRoot().c_str(), 0711) != 0 ||
                run("chown -hR 65534:65534 " + shellQuoted(tmp.path())).second != 0 ||
                setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                ExitChild(255);
            }
        }
        SandboxIn(tmp.path());
        setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
        ExitChild(trash(tmp / "proj/CVS"));
    }
    int status = 0;
    ASSERT_TRUE(EndedWithin(child, std::chrono::seconds(20), status))
        << "the trash request still ran after 20 s";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), GetParam().expected)
        << "expected " << std::strerror(GetParam().expected) << ", got "
        << std::strerror(WEXITSTATUS(status));
    EXPECT_EQ(readFile(tmp / "proj/CVS/x"), "x");
    struct stat info {};
    if (lstat((trashDir + "/info").c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        EXPECT_THAT(listDir(trashDir + "/info"), IsEmpty());
    }
    EXPECT_THAT(listDir(tmp / "elsewhere"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecycleHostileTrashTest,
    testing::Values(HostileTrash{"FilesALink",
                                 [](const std::string& t, const std::string& e) {
                                     testtree::symlink(e, t + "/files");
                                     mkdirp(t + "/info");
                                 },
                                 ENOTDIR}, // O_DIRECTORY's answer comes before O_NOFOLLOW's
                    HostileTrash{"FilesARegularFile",
                                 [](const std::string& t, const std::string&) {
                                     touch(t + "/files", "");
                                     mkdirp(t + "/info");
                                 },
                                 ENOTDIR},
                    HostileTrash{"InfoALink",
                                 [](const std::string& t, const std::string& e) {
                                     mkdirp(t + "/files");
                                     testtree::symlink(e, t + "/info");
                                 },
                                 ENOTDIR},
                    HostileTrash{"InfoARegularFile",
                                 [](const std::string& t, const std::string&) {
                                     mkdirp(t + "/files");
                                     touch(t + "/info", "");
                                 },
                                 ENOTDIR},
                    HostileTrash{"TrashNotWritable",
                                 [](const std::string& t, const std::string&) {
                                     ASSERT_EQ(chmod(t.c_str(), 0500), 0);
                                 },
                                 EACCES},
                    HostileTrash{"FilesNotWritable",
                                 [](const std::string& t, const std::string&) {
                                     mkdirp(t + "/files");
                                     mkdirp(t + "/info");
                                     ASSERT_EQ(chmod((t + "/files").c_str(), 0500), 0);
                                 },
                                 EACCES},
                    HostileTrash{"InfoNotWritable",
                                 [](const std::string& t, const std::string&) {
                                     mkdirp(t + "/files");
                                     mkdirp(t + "/info");
                                     ASSERT_EQ(chmod((t + "/info").c_str(), 0500), 0);
                                 },
                                 EACCES}),
    [](const testing::TestParamInfo<HostileTrash>& info) { return std::string(info.param.name); });
