// The version reader on Windows: the VERSIONINFO resource of a module.
#include <gtest/gtest.h>

#include <windows.h>

#include "FileVersion.h"
#include "WinTree.h"

using namespace wintree;

namespace {
// The helpers are built beside this test program.
std::string BesideMe(const char* name) {
    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return U8(fs::path(std::wstring(self, length)).parent_path() / name);
}
} // namespace

TEST(FileVersionWin, TheFixedFileVersionOfTheResourceAsFourParts) {
    EXPECT_EQ(GetFileVersionText(BesideMe(QC_NOTED_HELPER)), "1.10.0.255");
}

TEST(FileVersionWin, EmptyWithoutAResourceAFileOrAModule) {
    EXPECT_EQ(GetFileVersionText(BesideMe(QC_PLAIN_HELPER)), "");
    EXPECT_EQ(GetFileVersionText(BesideMe("missing.exe")), "");
    TempDir tmp;
    Touch(tmp / "text.exe", "MZ but no more");
    EXPECT_EQ(GetFileVersionText(U8(tmp / "text.exe")), "");
    EXPECT_EQ(GetFileVersionText(""), "");
}
