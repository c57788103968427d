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

bool DeleteFileAt(DirRef dir, const std::string& name) {
    if (dir == nullptr || !IsPlainEntryName(name)) {
        return false;
    }
    // The path is built in one buffer of the thread's, which keeps its room from one file to
    // the next: the walk deletes many.
    thread_local std::wstring path;
    path.assign(dir->path);
    AppendEntryName(path, *dir, name);
    // Fails on a directory, and on a read-only file: its attribute stays as it is.
    return DeleteFileW(path.c_str()) != 0;
}
