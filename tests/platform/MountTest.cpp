// The trash on other mounts, and a file that is a mount's top: each test mounts file systems in a
// mount namespace of its own. A process that Landlock confined can no longer make one, and the
// other trash tests confine their process: so these make a program of their own, whose whole run
// confines only the children that mount.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FileReplace.h"
#include "FileReplaceTesting.h"
#include "TempTree.h"
#include "TrashDirectories.h"
#include "TrashTestSupport.h"
#include "WatchedSteps.h"

using namespace testtree;
using namespace trashtest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;

TEST(TopdirTrash, OnAnotherFileSystemTheTrashAtTheTopOfItsMountIsUsedWhenItPassesTheChecks) {
    TempDir tmp;
    struct Case {
        std::string mount;
        std::function<void(const std::string& top)> prepare;
        std::string trashDir; // relative to the top; "" when the move must fail
    };
    const std::vector<Case> cases = {
        {"none", [](const std::string&) {}, ".Trash-" + uid()},
        {"sticky",
         [](const std::string& top) {
             mkdirp(top + "/.Trash");
             chmod((top + "/.Trash").c_str(), 01777);
         },
         ".Trash/" + uid()},
        {"not-sticky",
         [](const std::string& top) {
             mkdirp(top + "/.Trash");
             chmod((top + "/.Trash").c_str(), 0777);
         },
         ".Trash-" + uid()},
        {"sticky-link",
         [](const std::string& top) {
             mkdirp(top + "/real");
             chmod((top + "/real").c_str(), 01777);
             symlink(top + "/real", top + "/.Trash");
         },
         ".Trash-" + uid()},
        {"own-is-link",
         [](const std::string& top) {
             mkdirp(top + "/elsewhere");
             symlink(top + "/elsewhere", top + "/.Trash-" + uid());
         },
         ""},
    };
    std::vector<std::string> mounts;
    for (const Case& c : cases) {
        mounts.push_back(tmp / c.mount);
    }
    inMountNamespace(tmp.path(), mounts, {}, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mount);
            const std::string top = tmp / c.mount;
            c.prepare(top);
            touch(top + "/proj/CVS/Entries", "e");
            const int status = trash(top + "/proj/CVS");
            if (c.trashDir.empty()) {
                EXPECT_NE(status, 0);
                EXPECT_EQ(readFile(top + "/proj/CVS/Entries"), "e");
                EXPECT_THAT(listDir(top + "/elsewhere"), IsEmpty());
                continue;
            }
            ASSERT_EQ(status, 0);
            const std::string dir = top + "/" + c.trashDir;
            struct stat st {};
            ASSERT_EQ(lstat(dir.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(readFile(dir + "/files/CVS/Entries"), "e");
            EXPECT_THAT(
                readFile(dir + "/info/CVS.trashinfo"),
                MatchesRegex("\\[Trash Info\\]\nPath=proj/CVS\nDeletionDate=[-0-9T:]{19}\n"));
            EXPECT_FALSE(exists(top + "/proj/CVS"));
            EXPECT_FALSE(exists(tmp / "data/Trash/info/CVS.trashinfo"));
            if (exists(top + "/real")) {
                EXPECT_THAT(listDir(top + "/real"), IsEmpty());
            }
            const auto [listed, listStatus] = run("trash-list");
            EXPECT_EQ(listStatus, 0) << listed;
            EXPECT_THAT(listed, HasSubstr(" " + top + "/proj/CVS\n"));
        }
    });
}

TEST(TopdirTrash, ABindMountIsAMountOfItsOwnThoughItsDeviceIsTheSame) {
    TempDir tmp;
    touch(tmp / "proj/CVS/Entries", "e");
    touch(tmp / "proj/withdata/__history/h", "h");
    touch(tmp / "proj/mnt/inside", "i");
    mkdirp(tmp / "other");
    inMountNamespace(
        tmp.path(), {}, {{tmp / "other", tmp / "proj/mnt"}, {tmp / "proj", tmp / "bound"}}, [&] {
            // The home trash lies on the mount of the temporary directory, the entry in the bind
            // mount: the trash at the top of the bind mount takes it, as trash-put does.
            const std::string top = tmp / "bound";
            const std::string topTrash = top + "/.Trash-" + uid();
            ASSERT_EQ(trash(top + "/CVS"), 0);
            EXPECT_FALSE(exists(top + "/CVS"));
            EXPECT_EQ(readFile(topTrash + "/files/CVS/Entries"), "e");
            EXPECT_THAT(readFile(topTrash + "/info/CVS.trashinfo"),
                        MatchesRegex("\\[Trash Info\\]\nPath=CVS\nDeletionDate=[-0-9T:]{19}\n"));
            EXPECT_FALSE(exists(tmp / "data/Trash/files/CVS"));
            const auto [listed, listStatus] = run("trash-list");
            EXPECT_EQ(listStatus, 0) << listed;
            EXPECT_THAT(listed, HasSubstr(" " + top + "/CVS\n"));
            const auto [restored, restoreStatus] =
                run("echo 0 | trash-restore " + shellQuoted(top));
            EXPECT_EQ(restoreStatus, 0) << restored;
            EXPECT_EQ(readFile(top + "/CVS/Entries"), "e");
            EXPECT_THAT(listDir(topTrash + "/files"), IsEmpty());

            // A home trash inside the same bind mount is on the entry's mount: it takes the entry.
            setenv("XDG_DATA_HOME", (top + "/withdata/data").c_str(), 1);
            ASSERT_EQ(trash(top + "/withdata/__history"), 0);
            EXPECT_EQ(readFile(top + "/withdata/data/Trash/files/__history/h"), "h");
            EXPECT_THAT(readFile(top + "/withdata/data/Trash/info/__history.trashinfo"),
                        HasSubstr("Path=" + top + "/withdata/__history\n"));

            // An entry that is itself the top of a mount cannot be renamed anywhere: left alone.
            EXPECT_EQ(trash(tmp / "proj/mnt"), EXDEV);
            EXPECT_THAT(listDir(tmp / "proj/mnt"), IsEmpty()); // the mount over it, empty
            EXPECT_THAT(listDir(top + "/withdata/data/Trash/files"), ElementsAre("__history"));
        });
    EXPECT_EQ(readFile(tmp / "proj/mnt/inside"), "i");
}

TEST(TrashDirectories, RecognisesTheTrashesAtTheTopOfAMountABindMountsToo) {
    TempDir tmp;
    const std::string top = tmp / "mnt";
    mkdirp(tmp / "proj/.Trash-" + uid() + "/files/CVS");
    inMountNamespace(tmp.path(), {top}, {{tmp / "proj", tmp / "bound"}}, [&] {
        for (const char* dir :
             {".Trash/0", ".Trash-0", ".Trash-1000", ".Trash-x", ".Trashy", "sub/.Trash-0"}) {
            mkdirp(top + "/" + dir);
        }
        mkdirp(top + "/.Trash-" + uid() + "/files/CVS");
        const TrashDirectories trashDirs;
        const OpenDir mnt(top);
        for (const char* name : {".Trash", ".Trash-0", ".Trash-1000"}) {
            EXPECT_TRUE(trashDirs.IsTrash(mnt.fd, name)) << name;
        }
        for (const char* name : {".Trash-x", ".Trashy", "sub"}) {
            EXPECT_FALSE(trashDirs.IsTrash(mnt.fd, name)) << name;
        }
        EXPECT_FALSE(trashDirs.IsTrash(OpenDir(top + "/sub").fd, ".Trash-0"));
        EXPECT_TRUE(trashDirs.Contains(OpenDir(top + "/.Trash/0").fd));
        EXPECT_TRUE(trashDirs.Contains(OpenDir(top + "/.Trash-" + uid() + "/files/CVS").fd));
        EXPECT_FALSE(trashDirs.Contains(OpenDir(top + "/sub/.Trash-0").fd));
        EXPECT_FALSE(trashDirs.Contains(mnt.fd));

        // The same directory is a mount's top through the bind mount, and not where it lies.
        const std::string own = ".Trash-" + uid();
        EXPECT_TRUE(trashDirs.IsTrash(OpenDir(tmp / "bound").fd, own));
        EXPECT_TRUE(trashDirs.Contains(OpenDir(tmp / "bound/" + own + "/files/CVS").fd));
        EXPECT_FALSE(trashDirs.IsTrash(OpenDir(tmp / "proj").fd, own));
        EXPECT_FALSE(trashDirs.Contains(OpenDir(tmp / "proj/" + own + "/files/CVS").fd));
    });
}

TEST(FileReplaceOnAMount, AFailedRenameLeavesTheFileAsItWasAndNoTemporaryFile) {
    // A file bound over the settings file: everything up to the rename succeeds, and the rename
    // over a mount's top fails (EBUSY).
    TempDir tmp;
    touch(tmp / "dir/a.ini", "old");
    touch(tmp / "bound.ini", "bound");
    inMountNamespace(tmp.path(), {}, {{tmp / "bound.ini", tmp / "dir/a.ini"}}, [&] {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
            file_replace_testing::UseNamedTemporaryFiles(named);
            std::vector<file_replace_testing::Step> taken;
            {
                const WatchedSteps steps;
                const auto failure = ReplaceFileContent(tmp / "dir/a.ini", "new");
                ASSERT_TRUE(failure.has_value());
                EXPECT_EQ(failure->step, "renaming");
                taken = steps.taken;
            }
            EXPECT_EQ(taken, (std::vector{file_replace_testing::Step::FlushFile,
                                          file_replace_testing::Step::Rename}))
                << "written and flushed first";
            EXPECT_EQ(readFile(tmp / "dir/a.ini"), "bound");
            EXPECT_EQ(listDir(tmp / "dir"), std::vector<std::string>{"a.ini"});
        }
        file_replace_testing::UseNamedTemporaryFiles(false);
    });
}
