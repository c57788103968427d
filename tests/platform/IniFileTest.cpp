#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "IniFile.h"
#include "TempTree.h"

using namespace testtree;
using namespace std::string_literals;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

TEST(ParseIniInteger, Grammar) {
    const std::pair<std::string, std::optional<int32_t>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"+42", 42},
        {"-42", -42},
        {"  42", 42},
        {"\t 42", 42},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967295", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"00000000000000000000001", 1},
        {"0x190", 400},
        {"0X190", 400},
        {"$190", 400},
        {"$abCD", 0xABCD},
        {"  $10", 16},
        {"0x7FFFFFFF", INT32_MAX},
        {"0x80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"0x000000001", std::nullopt}, // nine digits
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"0x1g", std::nullopt},
        {"$-5", std::nullopt},
        {"0x+5", std::nullopt},
        {"x10", std::nullopt},
        // A sign before the prefix applies to the pattern.
        {"+0x10", 16},
        {"-$10", -16},
        {"-0xFFFFFFFF", 1},
        {"-0x80000000", INT32_MIN},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--5", std::nullopt},
        {"- 5", std::nullopt},
        {"4 2", std::nullopt},
        {"42 ", std::nullopt},
        {"42\t", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"\xef\xbc\x91", std::nullopt}, // a full-width digit
        {"4\0"s
         "2",
         std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseIniInteger(text), expected) << '"' << text << '"';
    }
}

TEST(TIniFile, ReadsNumbersAndFlagsThroughTheFile) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    touch(ini, "[s]\r\nhex=$190\r\nneg=-7\r\nbig=4294967295\r\nempty=\r\nword=yes\r\ntwo=2\r\n"
               "minus=-1\r\nzero=0\r\nspaced=  12\r\n");
    const TIniFile f(ini);
    EXPECT_EQ(f.ReadInteger("s", "hex", 5), 400);
    EXPECT_EQ(f.ReadInteger("s", "neg", 5), -7);
    EXPECT_EQ(f.ReadInteger("s", "big", 5), 5);
    EXPECT_EQ(f.ReadInteger("s", "empty", 5), 5);
    EXPECT_EQ(f.ReadInteger("s", "word", 5), 5);
    EXPECT_EQ(f.ReadInteger("s", "spaced", 5), 12);
    EXPECT_EQ(f.ReadInteger("s", "missing", 5), 5);
    EXPECT_EQ(f.ReadInteger("missing", "hex", 5), 5);

    const std::tuple<const char*, bool, bool> flags[] = {
        {"two", false, true},    {"minus", false, true},  {"zero", true, false},
        {"empty", false, false}, {"word", false, false},  {"empty", true, true},
        {"word", true, true},    {"missing", true, true}, {"missing", false, false},
    };
    for (const auto& [key, def, expected] : flags) {
        EXPECT_EQ(f.ReadBool("s", key, def), expected) << key << " default " << def;
    }
}

TEST(TIniFile, TextsComeBackAsStoredAndCutAt2047Bytes) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    const std::string longText(3000, 'x');
    const std::string exact(2047, 'y');
    touch(ini, "[s]\nblanks=  a b  \nquoted=\"q\"\nequals=a=b\nbytes=\xff\x01\r\n"
               "long=" +
                   longText + "\nexact=" + exact + "\r\nempty=\n");
    const TIniFile f(ini);
    EXPECT_EQ(f.ReadString("s", "blanks", "d"), "  a b  ");
    EXPECT_EQ(f.ReadString("s", "quoted", "d"), "\"q\"");
    EXPECT_EQ(f.ReadString("s", "equals", "d"), "a=b");
    EXPECT_EQ(f.ReadString("s", "bytes", "d"), "\xff\x01");
    EXPECT_EQ(f.ReadString("s", "long", "d"), longText.substr(0, 2047));
    EXPECT_EQ(f.ReadString("s", "exact", "d"), exact);
    EXPECT_EQ(f.ReadString("s", "empty", "d"), "");
    EXPECT_EQ(f.ReadString("s", "missing", "d"), "d");
}

TEST(TIniFile, FindsNamesRegardlessOfCaseAndOnlyInTheirSection) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    touch(ini, "top=0\n"
               "; Key=comment\n"
               "[ FrmMain ]\n"
               "  APPWIDTH = 400\n"
               "#Other=1\n"
               "appwidth=500\n"
               "[Logging]\n"
               "Key=logging\n"
               "[frmmain]\n"
               "Late=1\n");
    const TIniFile f(ini);
    EXPECT_EQ(f.ReadInteger("frmMain", "AppWidth", 0), 400); // the first one counts
    EXPECT_EQ(f.ReadString("FRMMAIN", "appWidth", "d"), " 400");
    EXPECT_EQ(f.ReadString("frmMain", "Key", "d"), "d");
    EXPECT_EQ(f.ReadString("frmMain", "#Other", "d"), "d");
    EXPECT_EQ(f.ReadString("frmMain", "top", "d"), "d");
    EXPECT_EQ(f.ReadString("frmMain", "Late", "d"), "d"); // only the first section counts
    EXPECT_EQ(f.ReadString("logging", "KEY", "d"), "logging");
}

TEST(TIniFile, ReadsGiveTheDefaultWhereThereIsNoReadableFile) {
    TempDir tmp;
    mkdirp(tmp / "dir.ini");
    touch(tmp / "file", "x");
    ASSERT_EQ(mkfifo((tmp / "fifo.ini").c_str(), 0644), 0);
    for (const std::string& path :
         {tmp / "missing.ini", tmp / "dir.ini", tmp / "file/under.ini", tmp / "fifo.ini", ""s}) {
        const TIniFile f(path); // a FIFO must not make the read wait
        EXPECT_EQ(f.ReadString("s", "k", "d"), "d") << path;
        EXPECT_EQ(f.ReadInteger("s", "k", 9), 9) << path;
    }
    EXPECT_FALSE(exists(tmp / "missing.ini")); // neither making nor reading creates the file
}

TEST(TIniFile, StoresChangeOnlyTheirValue) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"no file", "", "[s]\r\nk=v\r\n"},
        {"in place, LF", "[s]\nk=old\nx=1\n", "[s]\nk=v\nx=1\n"},
        {"in place, CR LF", "; c\r\n[s]\r\nk=old\r\n", "; c\r\n[s]\r\nk=v\r\n"},
        {"in place, unterminated", "[s]\r\nk=old", "[s]\r\nk=v"},
        {"in place, keeps the spelling", "[S]\r\n  K = old\r\n", "[S]\r\n  K =v\r\n"},
        {"after the section's last key", "[s]\r\na=1\r\n\r\n; next\r\n[t]\r\nb=2\r\n",
         "[s]\r\na=1\r\nk=v\r\n\r\n; next\r\n[t]\r\nb=2\r\n"},
        {"into an empty section", "[s]\n[t]\n", "[s]\nk=v\r\n[t]\n"},
        {"a comment is no key", "[s]\r\n;k=old\r\n", "[s]\r\nk=v\r\n;k=old\r\n"},
        {"after an unterminated last key", "[s]\r\na=1", "[s]\r\na=1\r\nk=v\r\n"},
        {"after a file cut between CR and LF", "[s]\r\na=1\r", "[s]\r\na=1\r\nk=v\r\n"},
        {"a new section at the end", "[t]\nb=2", "[t]\nb=2\r\n[s]\r\nk=v\r\n"},
        {"into the first of two sections", "[s]\r\na=1\r\n[t]\r\n[s]\r\nk=old\r\n",
         "[s]\r\na=1\r\nk=v\r\n[t]\r\n[s]\r\nk=old\r\n"},
        {"other bytes untouched", "x\0\xff\r\n\r\n[s]\r\n k\t=1\r\n"s,
         "x\0\xff\r\n\r\n[s]\r\n k\t=v\r\n"s},
        {"an empty file", "", "[s]\r\nk=v\r\n"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string ini = tmp / "a.ini";
        if (std::string(c.what) != "no file") {
            touch(ini, c.before);
        }
        TIniFile f(ini);
        f.WriteString("s", "k", "v");
        EXPECT_EQ(readFile(ini), c.after) << c.what;
        EXPECT_EQ(f.ReadString("s", "k", "d"), "v") << c.what;
        EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"a.ini"}) << c.what;
    }
}

TEST(TIniFile, WritesNumbersAndFlagsInTheirForms) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    TIniFile f(ini);
    f.WriteInteger("s", "a", 0);
    f.WriteInteger("s", "b", -5);
    f.WriteInteger("s", "c", INT32_MIN);
    f.WriteInteger("s", "d", INT32_MAX);
    f.WriteBool("s", "e", true);
    f.WriteBool("s", "f", false);
    f.WriteString("s", "g", "");
    f.WriteString("s", "h", "  x  ");
    EXPECT_EQ(readFile(ini), "[s]\r\na=0\r\nb=-5\r\nc=-2147483648\r\nd=2147483647\r\ne=1\r\nf=0\r\n"
                             "g=\r\nh=  x  \r\n");
    EXPECT_EQ(f.ReadInteger("s", "c", 0), INT32_MIN);
    EXPECT_EQ(f.ReadString("s", "h", "d"), "  x  ");
}

TEST(TIniFile, RefusesALineBreakInAValueAndNamesTheFormatCannotCarry) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    touch(ini, "[s]\r\nk=old\r\n");
    TIniFile f(ini);
    for (const char* value : {"a\nb", "a\r\n[s]\r\nk=injected", "a\r"}) {
        EXPECT_THROW(f.WriteString("s", "k", value), IniFileError);
    }
    for (const auto& [section, key] :
         std::initializer_list<std::pair<const char*, const char*>>{{"", "k"},
                                                                    {"s", ""},
                                                                    {"a]b", "k"},
                                                                    {" s", "k"},
                                                                    {"s", "k "},
                                                                    {"s", "a=b"},
                                                                    {"s", "[k"},
                                                                    {"s", ";k"},
                                                                    {"s\n", "k"}}) {
        EXPECT_THROW(f.WriteString(section, key, "v"), std::invalid_argument)
            << section << "/" << key;
    }
    EXPECT_EQ(readFile(ini), "[s]\r\nk=old\r\n");
}

TEST(TIniFile, AStoreThatCannotBeMadeThrowsAndLeavesTheFileAsItWas) {
    TempDir tmp;
    const std::string old = "[s]\r\nk=old\r\nother=1\r\n";
    mkdirp(tmp / "dir.ini");
    touch(tmp / "regular", "r");
    touch(tmp / "ro/a.ini", old);
    ASSERT_EQ(chmod((tmp / "ro/a.ini").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo((tmp / "fifo.ini").c_str(), 0644), 0);
    symlink("loop2.ini", tmp / "loop1.ini");
    symlink("loop1.ini", tmp / "loop2.ini");

    for (const std::string& path : {tmp / "dir.ini", tmp / "regular/a.ini", tmp / "missing/a.ini",
                                    tmp / "ro/a.ini", tmp / "fifo.ini", tmp / "loop1.ini"}) {
        TIniFile f(path);
        EXPECT_THROW(f.WriteString("s", "k", "new"), IniFileError) << path;
    }
    EXPECT_EQ(readFile(tmp / "ro/a.ini"), old);
    EXPECT_EQ(modeOf(tmp / "ro/a.ini"), 0444u);
    EXPECT_EQ(listDir(tmp / "ro"), std::vector<std::string>{"a.ini"});
    EXPECT_EQ(listDir(tmp / "dir.ini"), std::vector<std::string>{});
    EXPECT_EQ(readFile(tmp / "regular"), "r");
}

TEST(TIniFile, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    const std::string old = "[s]\r\nk=old\r\n";
    touch(ini, old);
    TIniFile f(ini);
    {
        FileSizeLimit limit(old.size() + 4);
        EXPECT_NO_THROW(f.WriteString("s", "k", "1234567")); // just fits
        EXPECT_THROW(f.WriteString("s", "k", "12345678"), IniFileError);
    }
    EXPECT_EQ(readFile(ini), "[s]\r\nk=1234567\r\n");
    EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"a.ini"});
}

TEST(TIniFile, KeepsPermissionBits) {
    for (const mode_t mode : {0600u, 0640u, 0604u, 0666u, 0660u}) {
        TempDir tmp;
        const std::string ini = tmp / "a.ini";
        touch(ini, "[s]\r\nk=1\r\n");
        ASSERT_EQ(chmod(ini.c_str(), mode), 0);
        TIniFile f(ini);
        f.WriteInteger("s", "k", 2);
        EXPECT_EQ(modeOf(ini), mode);
        EXPECT_EQ(f.ReadInteger("s", "k", 0), 2);
    }
}

TEST(TIniFile, ANewFileTakesTheUmask) {
    TempDir tmp;
    const mode_t saved = umask(027);
    TIniFile f(tmp / "a.ini");
    f.WriteBool("s", "k", true);
    umask(saved);
    EXPECT_EQ(modeOf(tmp / "a.ini"), 0640u);
}

TEST(TIniFile, AStoreThroughASymbolicLinkReplacesItsTarget) {
    TempDir tmp;
    touch(tmp / "real/settings.ini", "[s]\r\nk=1\r\n");
    ASSERT_EQ(chmod((tmp / "real/settings.ini").c_str(), 0640), 0);
    mkdirp(tmp / "app");
    symlink("../real/settings.ini", tmp / "app/hop.ini");
    symlink("hop.ini", tmp / "app/a.ini"); // a chain of two, both relative
    symlink("../real/new.ini", tmp / "app/dangling.ini");

    TIniFile f(tmp / "app/a.ini");
    f.WriteInteger("s", "k", 2);
    EXPECT_TRUE(isLink(tmp / "app/a.ini"));
    EXPECT_TRUE(isLink(tmp / "app/hop.ini"));
    EXPECT_EQ(readFile(tmp / "real/settings.ini"), "[s]\r\nk=2\r\n");
    EXPECT_EQ(modeOf(tmp / "real/settings.ini"), 0640u);
    EXPECT_EQ(f.ReadInteger("s", "k", 0), 2);

    TIniFile dangling(tmp / "app/dangling.ini");
    dangling.WriteInteger("s", "k", 3);
    EXPECT_TRUE(isLink(tmp / "app/dangling.ini"));
    EXPECT_EQ(readFile(tmp / "real/new.ini"), "[s]\r\nk=3\r\n");

    EXPECT_EQ(listDir(tmp / "app"), (std::vector<std::string>{"a.ini", "dangling.ini", "hop.ini"}));
    EXPECT_EQ(listDir(tmp / "real"), (std::vector<std::string>{"new.ini", "settings.ini"}));
}

TEST(TIniFile, SeesWhatAnotherProgramChangedBetweenCalls) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    TIniFile f(ini);
    f.WriteInteger("s", "a", 1);
    touch(ini, readFile(ini) + "; added by hand\r\n[t]\r\nb=2\r\n");
    f.WriteInteger("s", "a", 3);
    EXPECT_EQ(readFile(ini), "[s]\r\na=3\r\n; added by hand\r\n[t]\r\nb=2\r\n");
    EXPECT_EQ(f.ReadInteger("t", "b", 0), 2);
}
