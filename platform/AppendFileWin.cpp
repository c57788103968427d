#include "AppendFile.h"

#include <windows.h>

#include <string>

#include "Win32.h"

namespace {
HANDLE OpenForAppending(const std::string& path) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file.
    return CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace

bool OpenForAppendingOnce(const std::string& path) {
    const HANDLE file = OpenForAppending(path);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

void AppendToFile(const std::string& path, const char* data, std::size_t size) {
    const HANDLE file = OpenForAppending(path);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // As text mode stores it: each LF as CR LF. Translated here, so that the line still goes out
    // with one write.
    std::string text;
    text.reserve(size + 2);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            text.push_back('\r');
        }
        text.push_back(data[i]);
    }
    // A log line is far below 4 GiB; one call, one line.
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}
