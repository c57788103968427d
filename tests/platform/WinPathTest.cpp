#include <gtest/gtest.h>

#include "WinPath.h"

// The Windows path rules are text; their tables run on every platform.

TEST(WinPath, DirectoryPartRunsThroughTheLastBackslashOrColon) {
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {
        {"C:\\proj\\*.*", "C:\\proj\\"},
        {"C:\\proj\\sub\\a.obj", "C:\\proj\\sub\\"},
        {"C:a.obj", "C:"},
        {"\\\\server\\share\\*.*", "\\\\server\\share\\"},
        {"\\\\?\\C:\\proj\\*.*", "\\\\?\\C:\\proj\\"},
        {"a/b.obj", ""}, // '/' is no separator of the mask
        {"*.*", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(winpath::ExtractFilePath(c.path), c.dir) << c.path;
    }
}

TEST(WinPath, ChangeFileExtReplacesTheExtensionOfTheNameOnly) {
    EXPECT_EQ(winpath::ChangeFileExt("C:\\Tools\\quarnel-clean.exe", ".ini"),
              "C:\\Tools\\quarnel-clean.ini");
    EXPECT_EQ(winpath::ChangeFileExt("C:\\v1.2\\prog", ".log"), "C:\\v1.2\\prog.log");
    EXPECT_EQ(winpath::ChangeFileExt("C:prog.exe", ".ini"), "C:prog.ini");
    EXPECT_EQ(winpath::ChangeFileExt("a.b.exe", ".ini"), "a.b.ini");
}

TEST(WinPath, RootsAreRecognisedHoweverTheyAreSpelt) {
    const char* roots[] = {
        "C:",
        "c:\\",
        "C:/",
        "C:\\\\",
        "C:\\.",
        "C:\\..",
        "C:\\Windows\\..",
        "C:\\a\\.\\..\\",
        "\\",
        "/",
        "\\\\server\\share",
        "\\\\server\\share\\",
        "//server/share/",
        "\\\\server\\share\\dir\\..",
        "\\\\server",
        "\\\\?\\C:\\",
        "\\\\?\\C:",
        "\\\\?\\UNC\\server\\share\\",
        "\\\\?\\unc\\server\\share",
        "\\\\.\\C:\\",
        "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\",
    };
    for (const char* path : roots) {
        EXPECT_TRUE(winpath::IsRootPath(path)) << path;
    }
    const char* others[] = {
        "",
        ".",
        "proj",
        "C:proj",
        "C:\\proj",
        "C:\\proj\\",
        "C:\\a\\..\\b",
        "\\proj",
        "\\\\server\\share\\proj",
        "\\\\?\\C:\\proj",
        "\\\\?\\UNC\\server\\share\\proj",
    };
    for (const char* path : others) {
        EXPECT_FALSE(winpath::IsRootPath(path)) << path;
    }
}

TEST(WinPath, ASlashIsASeparatorExceptAfterTheLiteralPrefix) {
    // After "\\?\" Windows takes the text as it stands: a '/' is part of a name there.
    const struct {
        const char* path;
        std::size_t root;
    } cases[] = {
        {"C:/proj", 3},
        {"//server/share/dir", 15},
        {"\\\\.\\C:/dir", 7},
        {"\\\\?\\C:\\a/b", 7},
        {"\\\\?\\UNC\\srv/x\\share\\dir", 20}, // the server is "srv/x"
        {"\\\\?\\UNC\\srv\\share/x", 19},      // the share is "share/x": all of it is the root
        {"\\\\?\\Volume{26a21bda}/x\\y", 23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(winpath::RootLength(c.path), c.root) << c.path;
    }
    // A name with a '/' in it is a name, not a step down and back up.
    for (const char* path :
         {"\\\\?\\C:\\a/..", "\\\\?\\C:\\x/../", "\\\\?\\UNC\\srv\\share\\a/.."}) {
        EXPECT_FALSE(winpath::IsRootPath(path)) << path;
    }
    EXPECT_TRUE(winpath::IsRootPath("C:\\a/.."));
    EXPECT_TRUE(winpath::IsRootPath("\\\\.\\C:\\a/.."));
}

TEST(WinPath, TheSystemsFoldersCountOnlyAtAVolumesRoot) {
    EXPECT_TRUE(winpath::IsSystemFolderName("$Recycle.Bin"));
    EXPECT_TRUE(winpath::IsSystemFolderName("$RECYCLE.BIN"));
    EXPECT_TRUE(winpath::IsSystemFolderName("system volume information"));
    EXPECT_FALSE(winpath::IsSystemFolderName("$Recycle.Bin2"));
    EXPECT_FALSE(winpath::IsSystemFolderName("Recycle.Bin"));

    EXPECT_TRUE(winpath::IsInSystemFolder("\\\\?\\C:\\$Recycle.Bin\\"));
    EXPECT_TRUE(winpath::IsInSystemFolder("\\\\?\\C:\\$RECYCLE.BIN\\S-1-5-21\\CVS\\"));
    EXPECT_TRUE(winpath::IsInSystemFolder("\\\\?\\UNC\\srv\\share\\System Volume Information\\"));
    EXPECT_TRUE(winpath::IsInSystemFolder("D:\\$Recycle.Bin"));
    EXPECT_FALSE(winpath::IsInSystemFolder("\\\\?\\C:\\proj\\$Recycle.Bin\\"));
    EXPECT_FALSE(winpath::IsInSystemFolder("\\\\?\\C:\\"));
    EXPECT_FALSE(winpath::IsInSystemFolder("$Recycle.Bin"));
}
