#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Confine.h"
#include "FileModes.h"
#include "FileUtils.h"
#include "TempTree.h"

using namespace testtree;

// The rules themselves are WinPath's table; here, that Linux takes '/' alone.
TEST(ExtractFilePath, TheDirectoryPartAndTheExtensionGoByTheSlashAlone) {
    EXPECT_EQ(ExtractFilePath("/proj/a\\b:c.obj"), "/proj/");
    EXPECT_EQ(ChangeFileExt("/opt/v1.2\\app", ".ini"), "/opt/v1.ini");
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

TEST_F(DeleteFileAtTest, RefusesAFileWithNoWriteBitForAnyoneAndLeavesItAsItWas) {
    const OpenDir dir(tmp.path());
    for (const mode_t mode : kModesWithoutWriteBits) {
        const std::string name = modeName(mode);
        touch(tmp / name, "keep");
        ASSERT_EQ(chmod((tmp / name).c_str(), mode), 0);
        EXPECT_FALSE(DeleteFileAt(dir.fd, name)) << name;
        struct stat st {};
        ASSERT_EQ(stat((tmp / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
        // By its size: a user other than root cannot read a file of mode 0000 back.
        EXPECT_EQ(st.st_size, 4) << name;
    }
    for (const mode_t mode : kModesWithAWriteBit) {
        const std::string name = modeName(mode);
        touch(tmp / name);
        ASSERT_EQ(chmod((tmp / name).c_str(), mode), 0);
        EXPECT_TRUE(DeleteFileAt(dir.fd, name)) << name;
        EXPECT_FALSE(exists(tmp / name)) << name;
    }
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
