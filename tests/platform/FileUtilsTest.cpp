#include <sys/stat.h>

#include <gtest/gtest.h>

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

TEST(DeleteFileA, RemovesAWritableFile) {
    TempDir tmp;
    touch(tmp / "a.obj", "x");
    EXPECT_TRUE(DeleteFileA(tmp / "a.obj"));
    EXPECT_FALSE(exists(tmp / "a.obj"));
}

TEST(DeleteFileA, RefusesAReadOnlyFileAndLeavesItAsItWas) {
    TempDir tmp;
    touch(tmp / "ro.obj", "keep");
    ASSERT_EQ(chmod((tmp / "ro.obj").c_str(), 0444), 0);
    EXPECT_FALSE(DeleteFileA(tmp / "ro.obj"));
    struct stat st {};
    ASSERT_EQ(stat((tmp / "ro.obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(readFile(tmp / "ro.obj"), "keep");
}

TEST(DeleteFileA, RemovesALinkAndNeverItsTarget) {
    TempDir tmp;
    touch(tmp / "target.obj", "t");
    ASSERT_EQ(chmod((tmp / "target.obj").c_str(), 0444), 0);
    symlink(tmp / "target.obj", tmp / "link.obj");
    EXPECT_TRUE(DeleteFileA(tmp / "link.obj"));
    EXPECT_FALSE(exists(tmp / "link.obj"));
    EXPECT_EQ(readFile(tmp / "target.obj"), "t");
}

TEST(DeleteFileA, FailsOnDirectoriesAndMissingPaths) {
    TempDir tmp;
    mkdirp(tmp / "dir.obj");
    EXPECT_FALSE(DeleteFileA(tmp / "dir.obj"));
    EXPECT_TRUE(DirectoryExists(tmp / "dir.obj"));
    EXPECT_FALSE(DeleteFileA(tmp / "missing.obj"));
}
