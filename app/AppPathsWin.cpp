#include "AppPaths.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "FileUtils.h"
#include "IniReadRule.h"
#include "Win32.h"

namespace {

// The known folder `id`, or "" when Windows does not name it.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) {
        result = path;
    }
    CoTaskMemFree(path);
    return result;
}

// `dir` (with its trailing '\') as a full path.
std::wstring FullPath(const std::wstring& dir) {
    const DWORD size = GetFullPathNameW(dir.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return dir;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(dir.c_str(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
    return full.empty() ? dir : full;
}

bool IsUnder(const std::wstring& dir, const std::wstring& folder) {
    if (folder.empty()) {
        return false;
    }
    std::wstring prefix = folder;
    if (prefix.back() != L'\\') {
        prefix.push_back(L'\\');
    }
    return dir.size() >= prefix.size() &&
           CompareStringOrdinal(dir.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// Where an installer puts programs: no place for settings, whether or not it can be written.
bool UnderProgramFiles(const std::wstring& dir) {
    return IsUnder(dir, KnownFolder(FOLDERID_ProgramFiles)) ||
           IsUnder(dir, KnownFolder(FOLDERID_ProgramFilesX86));
}

// Whether a file can be made in `dir`: Windows answers that only by trying (access lists,
// a read-only medium, a missing folder), so a probe file is made and is gone when closed.
bool DirectoryWritable(const std::wstring& dir) {
    const std::wstring probe =
        dir + L"quarnel-clean-" + std::to_wstring(GetCurrentProcessId()) + L".probe";
    const HANDLE file = CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// The one place that chooses between beside the executable and the local application data.
std::string DerivedFilePath(const std::string& exeName, const std::string& ext) {
    const std::string besideExe = ChangeFileExt(exeName, ext);
    std::string dir = ExtractFilePath(exeName);
    if (dir.empty()) {
        dir = ".\\";
    }
    const std::wstring fullDir = FullPath(Widen(dir));
    if (!UnderProgramFiles(fullDir) && DirectoryWritable(fullDir)) {
        return besideExe;
    }
    const std::wstring localAppData = KnownFolder(FOLDERID_LocalAppData);
    if (localAppData.empty()) {
        return besideExe; // nowhere better to go
    }
    const std::wstring folder = localAppData + L"\\quarnel-clean";
    CreateDirectoryW(folder.c_str(), nullptr); // the store or the log open that follows reports
    return Narrow(folder) + "\\" + besideExe.substr(ExtractFilePath(besideExe).size());
}

} // namespace

std::string IniFilePath(const std::string& exeName) {
    return DerivedFilePath(exeName, ".ini");
}

std::string IniReadPath(const std::string& exeName) {
    const std::string stored = IniFilePath(exeName);
    const std::string besideExe = ChangeFileExt(exeName, ".ini");
    std::string dir = ExtractFilePath(exeName);
    if (dir.empty()) {
        dir = ".\\";
    }
    const DWORD beside = GetFileAttributesW(Widen(besideExe).c_str());
    IniReadFacts facts;
    facts.storedIsBesideExe = stored == besideExe;
    facts.installed = UnderProgramFiles(FullPath(Widen(dir)));
    facts.storedExists = GetFileAttributesW(Widen(stored).c_str()) != INVALID_FILE_ATTRIBUTES;
    facts.besideIsRegularFile = beside != INVALID_FILE_ATTRIBUTES &&
                                (beside & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                           FILE_ATTRIBUTE_DEVICE)) == 0;
    return ChooseIniToRead(facts) == IniToRead::BesideExe ? besideExe : stored;
}

std::string LogFilePath(const std::string& exeName) {
    return DerivedFilePath(exeName, ".log");
}

std::string ExeName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A name cut to the buffer fills it exactly: grow and ask again.
        if (length < path.size()) {
            path.resize(length);
            return Narrow(path);
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}
