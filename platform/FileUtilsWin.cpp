#include "FileUtils.h"

#include <windows.h>

#include "Win32.h"
#include "WinPath.h"

bool DirectoryExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRootDirectory(const std::string& path) {
    if (winpath::IsRootPath(path)) {
        return true;
    }
    const HANDLE handle = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring finalPath = FinalPathOf(handle);
    CloseHandle(handle);
    return IsVolumeRoot(finalPath);
}

bool DeleteFileAt(DirRef dir, const std::string& name) {
    if (dir == nullptr || !IsPlainEntryName(name)) {
        return false;
    }
    // Fails on a directory, and on a read-only file: its attribute stays as it is.
    return DeleteFileW((dir->path + EntryName(*dir, name)).c_str()) != 0;
}
