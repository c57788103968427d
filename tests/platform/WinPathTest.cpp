#include <gtest/gtest.h>

#include <string_view>

#include "FindFile.h"
#include "WinEntry.h"
#include "WinPath.h"

// The Windows path rules are text; their tables run on every platform.

// One ExtractFilePath and one ChangeFileExt serve both platforms, each with its separators.
constexpr std::string_view kWin = winpath::kWindowsDelimiters;
constexpr std::string_view kPosix = winpath::kPosixDelimiters;

TEST(WinPath, DirectoryPartRunsThroughTheLastSeparatorOfThePlatform) {
    const struct {
        std::string_view delimiters;
        const char* path;
        const char* dir;
    } cases[] = {
        {kWin, "C:\\proj\\*.*", "C:\\proj\\"},
        {kWin, "C:\\proj\\sub\\a.obj", "C:\\proj\\sub\\"},
        {kWin, "C:a.obj", "C:"},
        {kWin, "\\\\server\\share\\*.*", "\\\\server\\share\\"},
        {kWin, "\\\\?\\C:\\proj\\*.*", "\\\\?\\C:\\proj\\"},
        {kWin, "a/b.obj", ""}, // '/' is no separator of the mask
        {kWin, "*.*", ""},
        {kWin, "", ""},
        {kPosix, "/proj/*.*", "/proj/"},
        {kPosix, "/proj/sub/a.obj", "/proj/sub/"},
        {kPosix, "a.obj", ""},
        {kPosix, "/", "/"},
        {kPosix, "rel/x", "rel/"},
        {kPosix, "", ""},
        {kPosix, "/proj//*.*", "/proj//"},
        {kPosix, "/p/a\\b:c", "/p/"}, // '\\' and ':' are name bytes on Linux
    };
    for (const auto& c : cases) {
        EXPECT_EQ(winpath::ExtractFilePath(c.path, c.delimiters), c.dir) << c.path;
    }
}

TEST(WinPath, ChangeFileExtReplacesTheExtensionOfTheNameOnly) {
    const struct {
        std::string_view delimiters;
        const char* path;
        const char* ext;
        const char* expected;
    } cases[] = {
        {kWin, "C:\\Tools\\quarnel-clean.exe", ".ini", "C:\\Tools\\quarnel-clean.ini"},
        {kWin, "C:\\v1.2\\prog", ".log", "C:\\v1.2\\prog.log"},
        {kWin, "C:prog.exe", ".ini", "C:prog.ini"},
        {kWin, "C:v1.2", ".ini", "C:v1.ini"},
        {kWin, "a.b.exe", ".ini", "a.b.ini"},
        {kPosix, "/usr/bin/quarnel-clean", ".ini", "/usr/bin/quarnel-clean.ini"},
        {kPosix, "/opt/app.exe", ".ini", "/opt/app.ini"},
        {kPosix, "/opt/app.tar.gz", ".log", "/opt/app.tar.log"},
        {kPosix, "/opt.d/app", ".log", "/opt.d/app.log"},
        {kPosix, "app", ".ini", "app.ini"},
        {kPosix, "/opt/.hidden", ".ini", "/opt/.ini"},
        {kPosix, "/v1.2\\prog", ".ini", "/v1.ini"}, // no separator on Linux
    };
    for (const auto& c : cases) {
        EXPECT_EQ(winpath::ChangeFileExt(c.path, c.ext, c.delimiters), c.expected) << c.path;
    }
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

// What a plain path handed to the shell may hold: components that Win32 parses as they are.
TEST(WinPath, AComponentKeepsItsNameUnlessWin32WouldRewriteIt) {
    const char* kept[] = {
        "CVS",
        "__history",
        "a.b",
        ".git",
        "...x",
        " lead",
        "con1",
        "CONSOLE",
        "auxiliary.c",
        "COM10",
        "LPT",
        "nul_",
        "x.con",
        "\xc3\xa9t\xc3\xa9", // "été"
        "COM\xc2\xb4",       // "COM´", no superscript digit
        "\xe5\x90\x8d.obj",  // "名.obj"
    };
    for (const char* name : kept) {
        EXPECT_TRUE(winpath::KeepsItsName(name)) << name;
    }
    const char* rewritten[] = {
        "",
        ".",
        "..",
        "a.",
        "a..",
        "a ",
        "a. .",
        "CON",
        "con",
        "Prn",
        "AUX",
        "nul.txt",
        "NUL.tar.gz",
        "Com1 .c",
        "COM0",
        "com9",
        "LPT1",
        "lpt5.log",
        "COM\xc2\xb9",     // "COM¹"
        "LPT\xc2\xb3.txt", // "LPT³.txt"
        "CONIN$",
        "conout$.x",
        "a*b",
        "a?",
        "a<b",
        "a>b",
        "a|b",
        "a\"b",
        "a:b",
        "a/b",
        "a\\b",
        "a\tb",
        "\x1f",
    };
    for (const char* name : rewritten) {
        EXPECT_FALSE(winpath::KeepsItsName(name)) << name;
    }
}

TEST(WinPath, APathKeepsItsComponentsOnlyWhenEveryOneAfterTheRootDoes) {
    const char* kept[] = {
        "C:\\",
        "C:\\p6\\a\\CVS",
        "c:\\p6\\a\\CVS\\",
        "\\\\server\\share\\proj\\CVS",
        "D:\\x.y\\...z\\CVS",
    };
    for (const char* path : kept) {
        EXPECT_TRUE(winpath::KeepsItsComponents(path)) << path;
    }
    const char* rewritten[] = {
        "C:\\p6\\a.\\CVS", // the directory above the entry
        "C:\\p6.\\a\\CVS", // the project directory's own name
        "C:\\p6\\a\\CVS.", // the entry's name
        "C:\\p6\\b \\CVS",
        "C:\\p6\\aux\\CVS", // a device name above the entry
        "C:\\p6\\a\\NUL.d",
        "C:\\p6\\.\\CVS",
        "C:\\p6\\..\\CVS",
        "C:\\p6\\\\CVS",         // doubled separators collapse
        "\\\\?\\C:\\p6\\a\\CVS", // taken literally: not what the shell parses
        "\\\\.\\C:\\p6\\a\\CVS",
        "C:p6\\CVS", // relative to the drive's current directory
        "p6\\CVS",
        "",
    };
    for (const char* path : rewritten) {
        EXPECT_FALSE(winpath::KeepsItsComponents(path)) << path;
    }
}

TEST(WinPath, TheExactLongFormKeepsEveryNameAsItIsAndResolvesOnlyDotsAndDoubleDots) {
    const std::pair<const char*, const char*> cases[] = {
        // Trailing dots and blanks and device names stay: they name those entries.
        {"C:\\T\\Delphi1.", "\\\\?\\C:\\T\\Delphi1."},
        {"C:\\T\\Delphi1.\\", "\\\\?\\C:\\T\\Delphi1."},
        {"C:\\T\\Delphi1 ", "\\\\?\\C:\\T\\Delphi1 "},
        {"C:\\T\\a..\\aux\\b. .", "\\\\?\\C:\\T\\a..\\aux\\b. ."},
        {"c:/T/x", "\\\\?\\c:\\T\\x"},
        {"C:\\\\T\\\\x", "\\\\?\\C:\\T\\x"},
        {"C:\\T\\.\\x", "\\\\?\\C:\\T\\x"},
        {"C:\\T\\y\\..\\x", "\\\\?\\C:\\T\\x"},
        {"C:\\..\\..\\x", "\\\\?\\C:\\x"},
        {"C:\\", "\\\\?\\C:\\"},
        {"C:\\Windows\\..", "\\\\?\\C:\\"},
        {"\\\\server\\share\\p.", "\\\\?\\UNC\\server\\share\\p."},
        {"//server/share/p", "\\\\?\\UNC\\server\\share\\p"},
        {"\\\\server\\share\\..\\p", "\\\\?\\UNC\\server\\share\\p"},
        // Already literal: as it is.
        {"\\\\?\\C:\\T\\a.\\..", "\\\\?\\C:\\T\\a.\\.."},
        // Not fully qualified, or a device path: none.
        {"proj", ""},
        {"", ""},
        {"\\proj", ""},
        {"C:", ""},
        {"C:proj", ""},
        {"\\\\.\\C:\\proj", ""},
    };
    for (const auto& [path, exact] : cases) {
        EXPECT_EQ(winpath::ExactLongPath(path), exact) << path;
    }
}

// The listing's fields as a Windows listing gives them, on every platform: no junction is needed
// on disk to see that none is entered.
TEST(WinEntry, OnlyADirectoryThatIsNoReparsePointIsARealOneAndTheOtherBitsPass) {
    using namespace winentry;
    constexpr std::uint32_t kMountPoint = 0xA0000003; // a junction
    constexpr std::uint32_t kSymlink = 0xA000000C;    // a directory or file link
    constexpr std::uint32_t kCloud = 0x9000001A;      // a placeholder of a sync client
    constexpr std::uint32_t kVolume = 0x8;            // the volume-label bit, never passed
    struct Case {
        std::uint32_t attributes;
        std::uint32_t tag;
        int attr;
        bool realDirectory;
    };
    const Case cases[] = {
        {kDirectory, 0, faDirectory, true},
        {kDirectory | kReadOnly | kHidden | kSystem | kArchive, 0,
         faDirectory | faReadOnly | faHidden | faSysFile | faArchive, true},
        {kDirectory | kReparsePoint, kMountPoint, 0, false},
        {kDirectory | kReparsePoint, kSymlink, 0, false},
        {kDirectory | kReparsePoint, kCloud, 0, false},
        {kDirectory | kReparsePoint | kReadOnly, kMountPoint, faReadOnly, false},
        {kDirectory | kReparsePoint, 0, 0, false}, // a tag the listing did not give
        {kReparsePoint, kSymlink, 0, false},       // a file link
        {kArchive, 0, faArchive, false},
        {kReadOnly | kArchive, 0, faReadOnly | faArchive, false},
        {0x80 /* normal */, 0, 0, false},
        {kDirectory | kVolume, 0, faDirectory, true},
        {kArchive | kVolume | 0x2000 /* not indexed */, 0, faArchive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attributes << " tag " << c.tag);
        const Kind kind = KindOf(c.attributes, c.tag);
        EXPECT_EQ(kind.attr, c.attr);
        EXPECT_EQ(kind.realDirectory, c.realDirectory);
    }
}
