// Where the program keeps its files on Windows, and its own path.
#include <vector>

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
    // Folders of this run's own in the prefix that every run shares, removed however the test
    // ends: one that an earlier run left behind cannot change what this one sees.
    std::string own = " ";
    own += std::to_string(GetCurrentProcessId());
    struct RemovedAtTheEnd {
        std::vector<fs::path> folders;
        ~RemovedAtTheEnd() {
            for (const fs::path& folder : folders) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
        }
    } made;
    for (const fs::path& folder : {programFiles, programFilesX86}) {
        SCOPED_TRACE(U8(folder));
        const fs::path program = folder / FromU8("Quarnel clean" + own);
        const fs::path extra = FromU8(U8(folder) + " Extra" + own);
        made.folders.insert(made.folders.end(), {program, extra});
        // The program's folder made where that may be done (under Wine, say): a folder that can
        // be written is no reason to keep the files beside the program there either.
        std::error_code ignored;
        fs::create_directories(program / "bin", ignored);
        EXPECT_EQ(IniFilePath(U8(program / "quarnel-clean.exe")), ini);
        EXPECT_EQ(LogFilePath(U8(program / "bin" / "quarnel-clean.exe")), log);
        fs::remove_all(program, ignored);
        EXPECT_TRUE(fs::is_directory(local / "quarnel-clean"));
        // Whatever the letter case of the folder.
        std::string upper = U8(program);
        for (char& c : upper) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        EXPECT_EQ(LogFilePath(upper + "\\quarnel-clean.exe"), log);
        // "C:\Program Files Extra" is not under "C:\Program Files".
        fs::create_directories(extra, ignored);
        EXPECT_EQ(IniFilePath(U8(extra / "quarnel-clean.exe")), U8(extra / "quarnel-clean.ini"));
        fs::remove_all(extra, ignored);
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
