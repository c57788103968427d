/*
 * Checks how a settings record is read from and written to an ini file, byte for byte where it
 * matters. The tests mostly follow two paths: they put text in the file, read it and compare
 * fields, or write a record and compare the file's text. Read limits the window fields by the
 * screen size, which comes from a source function set outside the record, so it has to be in place
 * before Read is called. The failing writes are checked twice: by what Write returns and by what
 * the directory and the file hold afterwards.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <set>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "Screen.h"
#include "Settings.h"
#include "SettingsText.h"
#include "TempTree.h"

using namespace testtree;

namespace {

// The limits in the tests follow from these two. A width is accepted up to 1920 + 20 = 1940 and a
// height up to 1080 + 20 = 1100.
constexpr int sx = 1920;
constexpr int sy = 1080;

// Gives each test its own temporary directory and a fixed screen. A test may replace the screen
// source in its body, since TearDown clears whichever one is set.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        SetScreenSizeSource([] { return ScreenSize{sx, sy}; });
    }
    // One test installs a lambda that refers to its own local variables, so the source must not
    // outlive the test that set it.
    void TearDown() override { SetScreenSizeSource({}); }

    // Replaces the file's whole content, then reads it into a new record. The check is an EXPECT
    // because an ASSERT returns without a value, which does not compile here; after a failure the
    // caller goes on with whatever Read left in the record.
    Settings readFrom(const std::string& content) {
        touch(ini, content);
        Settings s;
        EXPECT_TRUE(s.Read(ini));
        return s;
    }

    static Settings defaults() { return SettingsDefaults(); }

    // Must stay declared before the path below, which is built from it: members are initialised in
    // the order of their declaration.
    TempDir tmp;
    const std::string ini = tmp / "quarnel-clean.ini";
};

std::string s(int64_t n) {
    return std::to_string(n);
}

} // namespace

// The record equals the plain defaults only because they fit this screen: 350 by 300 at 30, 30
// needs no pulling in. On a small screen the same call gives other values.
TEST_F(SettingsTest, WithoutAFileReadGivesTheDefaultsAndCreatesNothing) {
    Settings settings;
    EXPECT_TRUE(settings.Read(ini));
    EXPECT_EQ(settings, defaults());
    EXPECT_FALSE(exists(ini));
}

TEST_F(SettingsTest, AFreshWriteGivesExactlyTheKnownFile) {
    Settings settings;
    ASSERT_TRUE(settings.Read(ini));
    ASSERT_TRUE(settings.Write(ini));
    // QC_SETTINGS_TEST_DATA has to expand to a string literal, since it is joined to the file name
    // by literal concatenation.
    EXPECT_EQ(readFile(ini), readFile(QC_SETTINGS_TEST_DATA "/fresh.ini"));
    // The golden file is the table's defaults, so that a new row shows in its diff.
    EXPECT_EQ(readFile(ini), SectionsText(defaults()));
}

namespace {

// One axis of the window: its size and edge keys and fields, the other size's key, the screen's
// extent along it, the minimum size and the default size.
struct Axis {
    const char* name;
    const char* sizeKey;
    const char* edgeKey;
    const char* otherSizeKey;
    int screen;
    int32_t minimum;
    int32_t byDefault;
    // Pointers to members let one test body serve both axes: settings.*axis.size reads AppWidth on
    // the first pass and AppHeight on the second.
    int32_t Settings::*size;
    int32_t Settings::*edge;
    int32_t Settings::*otherEdge;
};

const Axis kAxes[] = {
    {"width/X", "AppWidth", "AppPositionX", "AppHeight", sx, 250, 350, &Settings::AppWidth,
     &Settings::AppPositionX, &Settings::AppPositionY},
    {"height/Y", "AppHeight", "AppPositionY", "AppWidth", sy, 200, 300, &Settings::AppHeight,
     &Settings::AppPositionY, &Settings::AppPositionX},
};

} // namespace

// A number out of range does not go to the nearest limit but to the minimum: a width of 1940
// stays, while 1941 becomes 250. Text that gives no number goes to the default instead, so "abc"
// gives 350.
TEST_F(SettingsTest, ASizeOutsideItsRangeBecomesTheMinimum) {
    for (const Axis& axis : kAxes) {
        const int screen = axis.screen;
        // Both "0x" and "$" mark hexadecimal: $12C is 256 + 32 + 12 = 300. Decimal 4294967295 is
        // beyond the signed range and gives the default, but 0xFFFFFFFF is taken as the bits of
        // -1, which is below the minimum. On the height axis 300 is also the default, so only the
        // width axis tells a parsed $12C from a rejected one.
        const std::pair<std::string, int32_t> cases[] = {
            {s(axis.minimum - 1), axis.minimum},
            {s(axis.minimum), axis.minimum},
            {s(screen + 20), screen + 20},
            {s(screen + 21), axis.minimum},
            {"0", axis.minimum},
            {"-1", axis.minimum},
            {"-5", axis.minimum},
            {"2147483647", axis.minimum},
            {"-2147483648", axis.minimum},
            {"0x190", 400},
            {"$190", 400},
            {"$12C", 300},
            {"abc", axis.byDefault},
            {"", axis.byDefault},
            {"4294967295", axis.byDefault},
            {"0xFFFFFFFF", axis.minimum},
        };
        for (const auto& [stored, expected] : cases) {
            const Settings settings =
                readFrom("[frmMain]\r\n" + std::string(axis.sizeKey) + "=" + stored + "\r\n");
            EXPECT_EQ(settings.*axis.size, expected) << axis.name << ": " << stored;
        }
    }
}

// The edge is raised to 0 first and then lowered to screen minus size, so the second limit wins. A
// window 1940 wide on 1920 therefore ends at -20, not at 0. The size is settled before the edge: a
// width of 1941 becomes 250, and the edge 1820 then becomes 1920 - 250 = 1670.
TEST_F(SettingsTest, TheWindowIsPulledOntoTheScreen) {
    struct Case {
        std::string size, edge;
        int32_t size_, edge_;
    };
    // The edge 2147483647 also rules out a test of the form edge + size > screen in 32 bits, where
    // the sum would overflow.
    for (const Axis& axis : kAxes) {
        const int screen = axis.screen;
        // Stored size and edge, then the size and edge read.
        const Case cases[] = {
            {"350", "-7", 350, 0},
            {"350", "0", 350, 0},
            {"350", s(screen - 100), 350, screen - 350},
            {"350", s(screen - 350), 350, screen - 350},
            {"350", s(screen - 349), 350, screen - 350},
            {"350", "2147483647", 350, screen - 350},
            {"350", "-2147483648", 350, 0},
            {s(screen + 20), "0", screen + 20, -20},
            {s(screen + 20), "2147483647", screen + 20, -20},
            {s(screen + 21), s(screen - 100), axis.minimum, screen - axis.minimum},
            {"350", "", 350, 30},
        };
        for (const Case& c : cases) {
            // The other size is stored as 300, which is in range on either axis, so the other edge
            // has no reason to leave its default of 30.
            const Settings settings =
                readFrom("[frmMain]\r\n" + std::string(axis.sizeKey) + "=" + c.size + "\r\n" +
                         axis.otherSizeKey + "=300\r\n" + axis.edgeKey + "=" + c.edge + "\r\n");
            const std::string what = std::string(axis.name) + ": " + c.size + " at " + c.edge;
            EXPECT_EQ(settings.*axis.size, c.size_) << what;
            EXPECT_EQ(settings.*axis.edge, c.edge_) << what;
            EXPECT_EQ(settings.*axis.otherEdge, 30) << what;
        }
    }
}

TEST_F(SettingsTest, OnASmallScreenTheDefaultsArePulledInToo) {
    // Stands in for the fixture's screen until TearDown. The accepted sizes now end at 280 and
    // 230.
    SetScreenSizeSource([] { return ScreenSize{260, 210}; });
    Settings settings;
    ASSERT_TRUE(settings.Read(ini));
    EXPECT_EQ(settings.AppWidth, 250);  // 350 > 260 + 20
    EXPECT_EQ(settings.AppHeight, 200); // 300 > 210 + 20
    // The default edge 30 is lowered to what the reduced size leaves: 260 - 250 = 10 across and
    // 210 - 200 = 10 down.
    EXPECT_EQ(settings.AppPositionX, 10);
    EXPECT_EQ(settings.AppPositionY, 10);
}

TEST_F(SettingsTest, TheScreenIsAskedOnceBeforeTheFirstValue) {
    touch(ini, "[frmMain]\r\nAppWidth=400\r\n");
    int asked = 0;
    // The source changes the file: what Read then finds shows that it asked first.
    SetScreenSizeSource([&] {
        ++asked;
        touch(ini, "[frmMain]\r\nAppWidth=500\r\n");
        return ScreenSize{sx, sy};
    });
    Settings settings;
    ASSERT_TRUE(settings.Read(ini));
    // Both sizes and both edges depend on the screen, yet one answer has to serve them all.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(settings.AppWidth, 500);
}

TEST_F(SettingsTest, FlagsAreNumbersAndAnyNonZeroIsTrue) {
    // "$10" is hexadecimal 16, so it is true. The words "yes" and "true" are not numbers and end
    // up false, as the empty value does.
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"2", true},    {"-1", true},    {"$10", true},  {"0", false},
        {"", false}, {"yes", false}, {"true", false}, {"0x0", false},
    };
    for (const auto& [stored, expected] : cases) {
        const std::string v = stored;
        const Settings settings = readFrom("[frmMain]\r\nMaximized=" + v + "\r\nAlwaysOnTop=" + v +
                                           "\r\n[Logging]\r\nLogToFile=" + v + "\r\n");
        EXPECT_EQ(settings.Maximized, expected) << stored;
        EXPECT_EQ(settings.AlwaysOnTop, expected) << stored;
        EXPECT_EQ(settings.LogToFile, expected) << stored;
    }
}

// The file holds these fields as signed 32-bit decimals, so the upper half of the unsigned range
// appears negative: 4294967295 is stored as -1 and 2147483648 as -2147483648. Hexadecimal may give
// the same bits directly.
TEST_F(SettingsTest, UnsignedFieldsKeepTheirBitPattern) {
    const std::pair<const char*, uint32_t> lines[] = {
        {"0", 0},
        {"-1", 4294967295u},
        {"0xFFFFFFFF", 4294967295u},
        {"4294967295", 1000}, // out of the signed range: the default
        {"2147483647", 2147483647u},
        {"-2147483648", 2147483648u},
        {"x", 1000},
    };
    for (const auto& [stored, expected] : lines) {
        const Settings settings = readFrom(std::string("[Logging]\r\nMaxUiLogLines=") + stored +
                                           "\r\n[Application]\r\nDirsToDelete=" + stored + "\r\n");
        EXPECT_EQ(settings.MaxUiLogLines, expected) << stored;
        // The expected 1000 doubles as the mark for "default", which is 0 for this field. A case
        // that really stores 1000 would break this line.
        EXPECT_EQ(settings.DirsToDelete, expected == 1000 ? 0 : expected) << stored;
    }

    Settings settings = defaults();
    settings.MaxUiLogLines = 4294967295u;
    settings.FilesToDelete = 0x80000000u;
    ASSERT_TRUE(settings.Write(ini));
    const std::string text = readFile(ini);
    // The line breaks on both sides pin the whole line, so neither a longer key nor a longer value
    // can match.
    EXPECT_NE(text.find("\r\nMaxUiLogLines=-1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nFilesToDelete=-2147483648\r\n"), std::string::npos) << text;
    Settings back;
    ASSERT_TRUE(back.Read(ini));
    EXPECT_EQ(back.MaxUiLogLines, 4294967295u);
    EXPECT_EQ(back.FilesToDelete, 0x80000000u);
}

// Equality holds only for values that Read leaves alone, so the window sits right on the limits:
// width 1940 at 1920 - 1940 = -20, height 200 at 1080 - 200 = 880.
TEST_F(SettingsTest, WriteThenReadGivesTheRecordBack) {
    Settings settings;
    // Mixes a lone byte E9, which is not valid UTF-8, with a proper two-byte sequence: the path
    // has to come back as the same bytes, with no conversion.
    settings.ProjectDir = "/home/u/my project/\xe9t\xc3\xa9";
    settings.ProjectDir += std::string(2047 - settings.ProjectDir.size(), 'p');
    settings.DirsToDelete = 0x3;
    settings.FilesToDelete = 0xFFFFFFFFu;
    settings.AppPositionX = -20;
    settings.AppPositionY = sy - 200;
    settings.AppHeight = 200;
    settings.AppWidth = sx + 20;
    settings.Maximized = true;
    settings.AlwaysOnTop = false;
    settings.LogToFile = true;
    settings.MaxUiLogLines = 0;
    ASSERT_TRUE(settings.Write(ini));
    Settings back;
    ASSERT_TRUE(back.Read(ini));
    EXPECT_EQ(back, settings);
}

TEST_F(SettingsTest, ALongProjectDirIsKeptWholeAndNeverBecomesTheDirectoryItsStartNames) {
    // A directory whose path is exactly 2047 bytes long: a cut at 2047 would name it.
    std::string cut = tmp.path();
    // Adds a slash and up to 200 letters per pass, because common file systems limit one name to
    // 255 bytes. The extra 1 taken off is the slash's own byte, so the length lands on 2047
    // exactly.
    while (cut.size() < 2047) {
        cut += "/" + std::string(std::min<std::size_t>(200, 2047 - cut.size() - 1), 'd');
    }
    ASSERT_EQ(cut.size(), 2047u);
    mkdirp(cut);
    // 2047 + 1 + 952 makes 3000 bytes. This path is never created; only its first 2047 bytes name
    // a directory that exists.
    const std::string stored = cut + "/" + std::string(952, 'e');
    const std::string file = "[Application]\r\nProjectDir=" + stored + "\r\nDirsToDelete=3\r\n";
    Settings settings = readFrom(file);
    EXPECT_EQ(settings.ProjectDir, stored);
    // Written back as it was read: the stored path is not cut over.
    settings.DirsToDelete = 3;
    EXPECT_TRUE(settings.Write(ini));
    EXPECT_NE(readFile(ini).find("\r\nProjectDir=" + stored + "\r\n"), std::string::npos);
}

// Sections and keys are matched without regard to case and keep their spelling. Only the text
// after the equals sign is replaced, so "AppPositionX = 5" becomes "AppPositionX =10".
TEST_F(SettingsTest, WriteKeepsEverythingElseInTheFile) {
    touch(ini, "; edited by hand\n"
               "[Other]\n"
               "Foo=bar\n"
               "\n"
               "[FRMMAIN]\n"
               "appwidth=400\n"
               "Unknown=1\n"
               "AppPositionX = 5\n"
               "[Application]\r\n"
               "ProjectDir=/old\r\n"
               "# the end\r\n");
    Settings settings = defaults();
    settings.AppWidth = 500;
    settings.AppPositionX = 10;
    settings.AppPositionY = 20;
    settings.Maximized = true;
    settings.LogToFile = true;
    settings.MaxUiLogLines = 50;
    settings.ProjectDir = "/new";
    settings.DirsToDelete = 3;
    settings.FilesToDelete = 5;
    ASSERT_TRUE(settings.Write(ini));
    // The keys found are stored in place, the missing ones after the last key of their section,
    // the missing sections at the end.
    EXPECT_EQ(readFile(ini), "; edited by hand\n"
                             "[Other]\n"
                             "Foo=bar\n"
                             "\n"
                             "[FRMMAIN]\n"
                             "appwidth=500\n"
                             "Unknown=1\n"
                             "AppPositionX =10\n" +
                                 KeyLines(settings, "frmMain", {"AppWidth", "AppPositionX"}) +
                                 "[Application]\r\n"
                                 "ProjectDir=/new\r\n" +
                                 KeyLines(settings, "Application", {"ProjectDir"}) +
                                 "# the end\r\n" +
                                 SectionsText(settings, {"frmMain", "Application"}));
    Settings back;
    ASSERT_TRUE(back.Read(ini));
    // Needs the values set above to be within Read's limits, or the record read back would differ
    // although the file is right.
    EXPECT_EQ(back, settings);
}

TEST_F(SettingsTest, AWriteThatCannotBeMadeReturnsFalseAndKeepsTheFile) {
    const std::string old = "[frmMain]\r\nAppWidth=400\r\n; mine\r\n";
    touch(ini, old);
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0); // read-only, which holds for root too
    mkdirp(tmp / "dir.ini");
    touch(tmp / "file", "f");
    // Three ways to fail: a read-only file, a directory where the file should be, and a path that
    // leads through a plain file.
    for (const std::string& path : {ini, tmp / "dir.ini", tmp / "file/sub.ini"}) {
        std::string failure;
        EXPECT_FALSE(defaults().Write(path, &failure)) << path;
        // One line, naming the file and why.
        EXPECT_EQ(failure.rfind("cannot store in " + path + ": ", 0), 0u) << failure;
        EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
    }
    EXPECT_EQ(readFile(ini), old);
    // Listing the directory also shows that no temporary file is left behind.
    EXPECT_EQ(listDir(tmp.path()),
              (std::vector<std::string>{"dir.ini", "file", "quarnel-clean.ini"}));
    EXPECT_EQ(listDir(tmp / "dir.ini"), std::vector<std::string>{});
    EXPECT_EQ(readFile(tmp / "file"), "f");
}

TEST_F(SettingsTest, AFullDiskLeavesTheFileAsItWas) {
    const std::string old = "[frmMain]\r\nAppWidth=400\r\n; mine\r\n";
    touch(ini, old);
    {
        // Room for the first few keys, not for the whole record.
        FileSizeLimit limit(old.size() + 60);
        // The old text is 33 bytes, so the limit is 93. An update made directly in the file would
        // run out partway and leave a mixture of old and new.
        EXPECT_FALSE(defaults().Write(ini));
        EXPECT_FALSE(defaults().Write(tmp / "new.ini"));
    }
    EXPECT_EQ(readFile(ini), old);
    // The write to a new path must leave nothing either, not even a file cut short.
    EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"quarnel-clean.ini"});
}

// Unlike the writes that cannot be made at all, this one returns false and still changes the file.
// Written as it is, the value would add a section line and an AppWidth key of its own.
TEST_F(SettingsTest, AValueThatCannotBeStoredFailsAtItsOwnKeyOnly) {
    touch(ini, "[Application]\r\nDirsToDelete=1\r\nProjectDir=/old\r\n");
    // A line break cannot be stored; every other key is.
    for (const char* lineBreak : {"\r\n", "\n", "\r"}) {
        Settings settings = defaults();
        settings.ProjectDir =
            std::string("/a") + lineBreak + "[frmMain]" + lineBreak + "AppWidth=9";
        settings.DirsToDelete = 7;
        settings.FilesToDelete = 5;
        std::string failure;
        EXPECT_FALSE(settings.Write(ini, &failure));
        EXPECT_NE(failure.find(ini), std::string::npos) << failure;
        EXPECT_NE(failure.find("ProjectDir"), std::string::npos) << failure;
        // The file is set up once, before the loop. The first pass changes DirsToDelete from 1 to
        // 7 and adds the missing keys; the later passes find them there and must arrive at the
        // same text, with no key added twice.
        EXPECT_EQ(readFile(ini),
                  "[Application]\r\nDirsToDelete=7\r\nProjectDir=/old\r\n" +
                      KeyLines(settings, "Application", {"DirsToDelete", "ProjectDir"}) +
                      SectionsText(settings, {"Application"}))
            << lineBreak;
    }
}

TEST_F(SettingsTest, AByteOrderMarkBeforeTheFirstSectionIsReadPastAndKept) {
    // Were the three mark bytes taken as part of the first line, the section would go unrecognised
    // and the defaults 30 and 350 would come back instead of 200 and 400.
    Settings settings = readFrom("\xEF\xBB\xBF[frmMain]\r\nAppPositionX=200\r\nAppWidth=400\r\n");
    EXPECT_EQ(settings.AppPositionX, 200);
    EXPECT_EQ(settings.AppWidth, 400);
    settings.AppPositionX = 210;
    ASSERT_TRUE(settings.Write(ini));
    EXPECT_EQ(readFile(ini), "\xEF\xBB\xBF[frmMain]\r\nAppPositionX=210\r\nAppWidth=400\r\n" +
                                 KeyLines(settings, "frmMain", {"AppPositionX", "AppWidth"}) +
                                 SectionsText(settings, {"frmMain"}));
    Settings back;
    ASSERT_TRUE(back.Read(ini));
    EXPECT_EQ(back, settings);
}

TEST_F(SettingsTest, WriteStoresEveryKeyOfTheTableOnceAndInItsOrder) {
    ASSERT_TRUE(defaults().Write(ini));
    const std::string text = readFile(ini);
    std::vector<std::pair<std::string, std::string>> written;
    std::string section;
    // Cuts the text at each CRLF and carries the current section along, so that every key is
    // paired with the section it stands under.
    for (std::size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos;
         pos = end + 2) {
        const std::string line = text.substr(pos, end - pos);
        if (line.starts_with('[')) {
            section = line.substr(1, line.size() - 2);
        } else {
            // A line without an equals sign is taken whole, since find then gives npos. A blank or
            // stray line thus becomes an extra entry and makes the comparison fail.
            written.emplace_back(section, line.substr(0, line.find('=')));
        }
    }
    std::vector<std::pair<std::string, std::string>> listed;
    std::set<std::string> names;
    for (const SettingsEntry& entry : SettingsTable) {
        listed.emplace_back(entry.key.section, entry.key.name);
        // The tests read values by name alone.
        EXPECT_TRUE(names.insert(entry.key.name).second) << entry.key.name << " twice";
    }
    // Comparing the lists in sequence catches a missing key, a repeated one and a changed order
    // alike.
    EXPECT_EQ(written, listed);
}
