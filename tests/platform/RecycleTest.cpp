#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Confine.h"
#include "FileUtils.h"
#include "Recycle.h"
#include "TempTree.h"

using namespace testtree;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;

namespace {

// The descriptor of a directory, closed at the end of the scope.
struct OpenDir {
    explicit OpenDir(const std::string& path)
        : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenDir() { close(fd); }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;
    int fd;
};

// Sends `path` to the trash from the descriptor of its parent.
int trash(const std::string& path) {
    const OpenDir parent(ExtractFilePath(path));
    return SendToRecycleBin(parent.fd, path.substr(ExtractFilePath(path).size()));
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Runs a shell command; its standard output and error, and its exit status.
std::pair<std::string, int> run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {"popen failed", -1};
    }
    std::string out;
    char buffer[4096];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string uid() {
    return std::to_string(getuid());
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

TEST_F(RecycleTest, LongNameIsShortenedInTheTrashAndKeptWholeInItsPath) {
    const std::string name(255, 'n');
    touch(tmp / (name + "/f"), "f");
    ASSERT_EQ(trash(tmp / name), 0);
    const std::string kept(255 - std::string(".trashinfo").size(), 'n');
    EXPECT_EQ(readFile(home + "/files/" + kept + "/f"), "f");
    EXPECT_THAT(readFile(home + "/info/" + kept + ".trashinfo"),
                HasSubstr("Path=" + tmp / name + "\n"));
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

    auto [gio, gioStatus] = run("timeout 30 gio list trash://");
    while (!gio.empty() && gio.back() == '\n') {
        gio.pop_back();
    }
    if (gioStatus == 0) {
        EXPECT_THAT(gio, HasSubstr("CVS"));
    } else {
        std::cerr << "note: gio cannot read trash:// here (" << gio
                  << "), the check through GIO is left out\n";
    }

    const auto [restored, restoreStatus] = run("echo 0 | trash-restore " + quoted(dir));
    ASSERT_EQ(restoreStatus, 0) << restored;
    EXPECT_EQ(readFile(dir + "/CVS/Entries"), "e");
    EXPECT_EQ(readFile(dir + "/CVS/deep/x"), "x");
    EXPECT_THAT(listDir(home + "/files"), IsEmpty());
    EXPECT_THAT(listDir(home + "/info"), IsEmpty());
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

namespace {

// Runs `body` in a child process that has a mount namespace of its own, a fresh tmpfs mounted
// at each of `tmpfs` and, for each pair of `binds`, the first path bound onto the second; the
// child is confined to `sandbox` (SandboxIn) once the mounts are made. The child's failed
// assertions are printed by the child; the test fails when any did, and is skipped where the
// machine offers no namespace to mount in.
void inMountNamespace(const std::string& sandbox, const std::vector<std::string>& tmpfs,
                      const std::vector<std::pair<std::string, std::string>>& binds,
                      const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        // Root can make a mount namespace; anyone else first makes a user namespace to own it,
        // keeping their own ids in it.
        const bool asUser = geteuid() != 0;
        if (unshare(asUser ? CLONE_NEWUSER | CLONE_NEWNS : CLONE_NEWNS) != 0) {
            _exit(77);
        }
        if (asUser) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
            std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(77);
        }
        for (const std::string& dir : tmpfs) {
            mkdirp(dir);
            if (mount("qc-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
                _exit(77);
            }
        }
        for (const auto& [from, to] : binds) {
            mkdirp(to);
            if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                _exit(77);
            }
        }
        SandboxIn(sandbox);
        body();
        std::fflush(stdout);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no mount namespace with tmpfs or bind mounts here: the trash on another "
                        "file system is not tested";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

} // namespace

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

TEST(TopdirTrash, AMoveThatWouldCrossMountsFailsAndCopiesNothing) {
    TempDir tmp;
    touch(tmp / "proj/CVS/Entries", "e");
    inMountNamespace(tmp.path(), {}, {{tmp / "proj", tmp / "bound"}}, [&] {
        const int status = trash(tmp / "bound/CVS");
        EXPECT_EQ(status, EXDEV);
        EXPECT_EQ(readFile(tmp / "proj/CVS/Entries"), "e");
        EXPECT_THAT(listDir(tmp / "data/Trash/files"), IsEmpty());
        EXPECT_THAT(listDir(tmp / "data/Trash/info"), IsEmpty());
    });
}

TEST(TrashDirectories, RecognisesTheHomeTrashWhereverItsLinkLeads) {
    TempDir tmp;
    SandboxIn(tmp.path());
    mkdirp(tmp / "data/Trash/files/x");
    mkdirp(tmp / "proj/Trash");
    mkdirp(tmp / "proj/.Trash-0");
    {
        const TrashDirectories trashDirs;
        const OpenDir data(tmp / "data");
        const OpenDir proj(tmp / "proj");
        EXPECT_TRUE(trashDirs.IsTrash(data.fd, "Trash"));
        EXPECT_FALSE(trashDirs.IsTrash(proj.fd, "Trash"));
        EXPECT_FALSE(trashDirs.IsTrash(proj.fd, ".Trash-0")); // not at the top of a mount
        EXPECT_TRUE(trashDirs.Contains(OpenDir(tmp / "data/Trash").fd));
        EXPECT_TRUE(trashDirs.Contains(OpenDir(tmp / "data/Trash/files/x").fd));
        EXPECT_FALSE(trashDirs.Contains(proj.fd));
        EXPECT_FALSE(trashDirs.Contains(data.fd));
    }
    // A home trash that is a link: the directory it leads to is the trash.
    removeTree(tmp / "data/Trash");
    mkdirp(tmp / "elsewhere/bin");
    symlink(tmp / "elsewhere/bin", tmp / "data/Trash");
    const TrashDirectories trashDirs;
    const OpenDir elsewhere(tmp / "elsewhere");
    EXPECT_TRUE(trashDirs.IsTrash(elsewhere.fd, "bin"));
    EXPECT_TRUE(trashDirs.Contains(OpenDir(tmp / "elsewhere/bin").fd));
}

TEST(TrashDirectories, RecognisesTheTrashesAtTheTopOfAMount) {
    TempDir tmp;
    const std::string top = tmp / "mnt";
    inMountNamespace(tmp.path(), {top}, {}, [&] {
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
    });
}
