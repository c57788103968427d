#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Confine.h"
#include "FileUtils.h"
#include "TempTree.h"

using namespace testtree;

TEST(ExtractFilePath, KeepsEverythingThroughTheLastSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/proj/*.*", "/proj/"},
        {"/proj/sub/a.obj", "/proj/sub/"},
        {"a.obj", ""},
        {"/", "/"},
        {"rel/x", "rel/"},
        {"", ""},
        {"/proj//*.*", "/proj//"},
    };
    for (const auto& [path, dir] : cases) {
        EXPECT_EQ(ExtractFilePath(path), dir) << path;
    }
}

TEST(ChangeFileExt, ReplacesFromTheLastDotOfTheFileName) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/usr/bin/quarnel-clean", ".ini", "/usr/bin/quarnel-clean.ini"},
        {"/opt/app.exe", ".ini", "/opt/app.ini"},
        {"/opt/app.tar.gz", ".log", "/opt/app.tar.log"},
        {"/opt.d/app", ".log", "/opt.d/app.log"},
        {"app", ".ini", "app.ini"},
        {"/opt/.hidden", ".ini", "/opt/.ini"},
    };
    for (const auto& [path, ext, expected] : cases) {
        EXPECT_EQ(ChangeFileExt(path, ext), expected) << path;
    }
}

TEST(DirectoryExists, OnlyForDirectories) {
    TempDir tmp;
    touch(tmp / "file");
    mkdirp(tmp / "dir");
    EXPECT_TRUE(DirectoryExists(tmp.path()));
    EXPECT_TRUE(DirectoryExists(tmp / "dir"));
    EXPECT_FALSE(DirectoryExists(tmp / "file"));
    EXPECT_FALSE(DirectoryExists(tmp / "missing"));
    EXPECT_FALSE(DirectoryExists(""));
}

namespace {
// The descriptor of a directory, closed at the end of the scope.
struct OpenDir {
    explicit OpenDir(const std::string& path)
        : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenDir() { close(fd); }
    int fd;
};

class DeleteFileAtTest : public testing::Test {
protected:
    void SetUp() override { SandboxIn(tmp.path()); }
    TempDir tmp;
};
} // namespace

TEST_F(DeleteFileAtTest, RemovesAWritableFileOrALinkButNeverItsTarget) {
    touch(tmp / "a.obj", "x");
    touch(tmp / "target.obj", "t");
    ASSERT_EQ(chmod((tmp / "target.obj").c_str(), 0444), 0);
    symlink(tmp / "target.obj", tmp / "link.obj");
    const OpenDir dir(tmp.path());
    EXPECT_TRUE(DeleteFileAt(dir.fd, "a.obj"));
    EXPECT_TRUE(DeleteFileAt(dir.fd, "link.obj"));
    EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"target.obj"});
    EXPECT_EQ(readFile(tmp / "target.obj"), "t");
}

TEST_F(DeleteFileAtTest, RefusesAReadOnlyFileAndLeavesItAsItWas) {
    touch(tmp / "ro.obj", "keep");
    ASSERT_EQ(chmod((tmp / "ro.obj").c_str(), 0444), 0);
    const OpenDir dir(tmp.path());
    EXPECT_FALSE(DeleteFileAt(dir.fd, "ro.obj"));
    struct stat st {};
    ASSERT_EQ(stat((tmp / "ro.obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(readFile(tmp / "ro.obj"), "keep");
}

TEST_F(DeleteFileAtTest, FailsOnDirectoriesAndMissingNames) {
    mkdirp(tmp / "dir.obj");
    const OpenDir dir(tmp.path());
    EXPECT_FALSE(DeleteFileAt(dir.fd, "dir.obj"));
    EXPECT_TRUE(DirectoryExists(tmp / "dir.obj"));
    EXPECT_FALSE(DeleteFileAt(dir.fd, "missing.obj"));
}

TEST_F(DeleteFileAtTest, ActsInTheDirectoryOfTheDescriptorAfterItsPathWasSwapped) {
    touch(tmp / "proj/sub/a.obj", "project");
    touch(tmp / "outside/a.obj", "outside");
    const OpenDir sub(tmp / "proj/sub");
    ASSERT_EQ(rename((tmp / "proj/sub").c_str(), (tmp / "moved").c_str()), 0);
    symlink(tmp / "outside", tmp / "proj/sub");
    EXPECT_TRUE(DeleteFileAt(sub.fd, "a.obj"));
    EXPECT_FALSE(exists(tmp / "moved/a.obj"));
    EXPECT_EQ(readFile(tmp / "outside/a.obj"), "outside");
}
