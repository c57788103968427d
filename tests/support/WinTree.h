#pragma once

// Test helpers of the Windows build: real trees under the temporary folder, built and read with
// the W calls (through std::filesystem), and what the tests need to know of Wine.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace wintree {

namespace fs = std::filesystem;

// True under Wine: ntdll exports wine_get_version there and nowhere else.
inline bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The Linux path of a Windows one, from Wine's own call; "" elsewhere.
inline std::string UnixPathOf(const std::filesystem::path& path) {
    using Call = char* (*)(const wchar_t*);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto call = reinterpret_cast<Call>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")));
    char* unix = call != nullptr ? call(path.c_str()) : nullptr;
    const std::string result = unix != nullptr ? unix : "";
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Sets (or, with "", removes) XDG_DATA_HOME, where Wine's shell finds the bin: the C runtime's
// copy and the process's own. Wine looks at it at the first request of a process and keeps
// what it found.
inline void SetXdgDataHome(const std::string& value) {
    _putenv_s("XDG_DATA_HOME", value.c_str());
    SetEnvironmentVariableA("XDG_DATA_HOME", value.empty() ? nullptr : value.c_str());
}

// The UTF-8 bytes of a path, as the core takes them.
inline std::string U8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline fs::path FromU8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

inline void Touch(const fs::path& path, const std::string& content = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void SetReadOnly(const fs::path& path, bool readOnly) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    SetFileAttributesW(path.c_str(), readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                                              : (attributes & ~FILE_ATTRIBUTE_READONLY));
}

// A fresh folder under %TEMP%, removed with everything in it (read-only files too) on
// destruction.
class TempDir {
public:
    TempDir() {
        static unsigned counter = 0;
        const fs::path base = fs::temp_directory_path();
        for (;;) {
            root = base / ("qc-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++counter));
            if (fs::create_directory(root)) {
                break;
            }
        }
    }
    ~TempDir() {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec)) {
            SetReadOnly(it->path(), false);
        }
        fs::remove_all(root, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return root; }
    fs::path operator/(const std::string& rel) const { return root / FromU8(rel); }
    // The path as the core takes it, with a trailing '\'.
    std::string dir() const { return U8(root) + "\\"; }

private:
    fs::path root;
};

// Under Wine, the folder of this process's bin ($XDG_DATA_HOME): made under %TEMP%, on the file
// system of the tests' trees (from another the shell would ask before deleting), and set before
// the process's first request; "" elsewhere.
inline const fs::path& ProcessTrashData() {
    static const fs::path data = [] {
        if (!RunningUnderWine()) {
            return fs::path();
        }
        const fs::path dir =
            fs::temp_directory_path() / ("qc-data-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir);
        SetXdgDataHome(UnixPathOf(dir));
        return dir;
    }();
    return data;
}

// Under Wine, the folder that holds the entries of this process's bin (ProcessTrashData()'s
// Trash/files); "" elsewhere.
inline fs::path BinFilesDir() {
    const fs::path& data = ProcessTrashData();
    return data.empty() ? fs::path() : data / "Trash" / "files";
}

// Whether this process's bin holds an entry whose file `file` holds `content` (a token of the
// test's own): under Wine, where the bin is ProcessTrashData()'s Trash folder; std::nullopt on a
// real Windows, whose bin no test reads. A permanent delete leaves the entry gone as well: only
// the bin's content shows that it went there, and a test that cannot look skips (BinHoldsOrSkip).
inline std::optional<bool> BinHolds(const std::string& file, const std::string& content) {
    const fs::path files = BinFilesDir();
    if (files.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(files, ec)) {
        const fs::path held = entry.path() / FromU8(file);
        if (fs::exists(held) && ReadAll(held) == content) {
            return true;
        }
    }
    return false;
}

// The names in a folder, sorted, as UTF-8.
inline std::vector<std::string> ListDir(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        names.push_back(U8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// In a test: fails it unless the bin holds `file` with `content` (BinHolds), and skips it, with
// the reason, where the bin cannot be read; after the test's other checks.
#define EXPECT_IN_THE_BIN_OR_SKIP(file, content)                                                   \
    do {                                                                                           \
        const std::optional<bool> held = wintree::BinHolds(file, content);                         \
        if (!held) {                                                                               \
            GTEST_SKIP() << "the entry left its place; that it went to the bin (and was not "      \
                            "deleted for good) is seen only where the bin is a folder of the "     \
                            "test's, under Wine";                                                  \
        }                                                                                          \
        EXPECT_TRUE(*held) << (file) << " not in the bin, "                                        \
                           << wintree::U8(wintree::ProcessTrashData());                            \
    } while (false)

} // namespace wintree
