// The settings' INI file on Windows: the same bytes as on Linux.
#include <gtest/gtest.h>

#include <windows.h>

#include "Settings.h"
#include "WinTree.h"

using namespace wintree;

namespace {
// The golden files are copied beside this test program.
fs::path BesideMe(const char* name) {
    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return fs::path(std::wstring(self, length)).parent_path() / name;
}
} // namespace

TEST(SettingsWin, AFreshWriteGivesTheSameBytesAsOnLinuxAndReadsBack) {
    TempDir tmp;
    const std::string ini = U8(tmp / "quarnel-clean.ini");
    Settings settings;
    ASSERT_TRUE(settings.Read(ini));
    ASSERT_TRUE(settings.Write(ini));
    const std::string golden = ReadAll(BesideMe("settings-fresh.ini"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadAll(tmp / "quarnel-clean.ini"), golden);

    Settings again;
    again.ProjectDir = "elsewhere";
    ASSERT_TRUE(again.Read(ini));
    EXPECT_EQ(again, settings);
}

TEST(SettingsWin, AReadOnlyFileIsNotWrittenAndTheFailureNamesIt) {
    TempDir tmp;
    Touch(tmp / "q.ini", "[frmMain]\r\n");
    SetReadOnly(tmp / "q.ini", true);
    Settings settings;
    std::string failure;
    EXPECT_FALSE(settings.Write(U8(tmp / "q.ini"), &failure));
    EXPECT_NE(failure.find("q.ini"), std::string::npos) << failure;
    EXPECT_EQ(ReadAll(tmp / "q.ini"), "[frmMain]\r\n");
}
