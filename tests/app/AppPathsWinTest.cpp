// Where the program keeps its files on Windows, and its own path.
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "AppPaths.h"
#include "WinTree.h"

using namespace wintree;

namespace {
fs::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        result = path;
    }
    CoTaskMemFree(path);
    return result;
}

} // namespace

TEST(AppPathsWin, APortableCopyKeepsItsFilesBesideItAndLeavesNoProbeBehind) {
    TempDir tmp;
    const std::string exe = U8(tmp / "quarnel-clean.exe");
    EXPECT_EQ(IniFilePath(exe), U8(tmp / "quarnel-clean.ini"));
    EXPECT_EQ(LogFilePath(exe), U8(tmp / "quarnel-clean.log"));
    EXPECT_TRUE(ListDir(tmp.path()).empty());
}

TEST(AppPathsWin, AnInstalledOrUnwritableProgramKeepsThemInTheLocalAppData) {
    const fs::path local = KnownFolder(FOLDERID_LocalAppData);
    ASSERT_FALSE(local.empty());
    const std::string ini = U8(local / "quarnel-clean" / "quarnel-clean.ini");
    const std::string log = U8(local / "quarnel-clean" / "quarnel-clean.log");

    // Both folders an installer puts programs in: the 64-bit one and Program Files (x86).
    const fs::path programFiles = KnownFolder(FOLDERID_ProgramFiles);
    const fs::path programFilesX86 = KnownFolder(FOLDERID_ProgramFilesX86);
    ASSERT_FALSE(programFiles.empty());
    ASSERT_FALSE(programFilesX86.empty());
    ASSERT_NE(U8(programFiles), U8(programFilesX86)) << "a 64-bit system has both";
    for (const fs::path& folder : {programFiles, programFilesX86}) {
        SCOPED_TRACE(U8(folder));
        // The program's folder made where that may be done (under Wine, say): a folder that can
        // be written is no reason to keep the files beside the program there either.
        std::error_code made;
        fs::create_directories(folder / "Quarnel clean" / "bin", made);
        EXPECT_EQ(IniFilePath(U8(folder / "Quarnel clean" / "quarnel-clean.exe")), ini);
        EXPECT_EQ(LogFilePath(U8(folder / "Quarnel clean" / "bin" / "quarnel-clean.exe")), log);
        std::error_code removed;
        fs::remove_all(folder / "Quarnel clean", removed);
        EXPECT_TRUE(fs::is_directory(local / "quarnel-clean"));
        // Whatever the letter case of the folder.
        std::string upper = U8(folder);
        for (char& c : upper) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        upper += "\\Quarnel clean\\quarnel-clean.exe";
        EXPECT_EQ(LogFilePath(upper), log);
        // "C:\Program Files Extra" is not under "C:\Program Files".
        const std::string beside = U8(folder) + " Extra\\quarnel-clean.exe";
        fs::create_directories(FromU8(U8(folder) + " Extra"));
        EXPECT_EQ(IniFilePath(beside), U8(folder) + " Extra\\quarnel-clean.ini");
        fs::remove_all(FromU8(U8(folder) + " Extra"));
    }

    TempDir tmp;
    EXPECT_EQ(IniFilePath(U8(tmp / "missing" / "quarnel-clean.exe")), ini);
}

TEST(AppPathsWin, ExeNameIsTheFullPath) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    EXPECT_EQ(ExeName(), U8(std::wstring(self, length)));
}
