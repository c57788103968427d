#include "CommandLineOutput.h"

#include <windows.h>

#include <algorithm>

#include "Win32.h"

namespace {

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

bool WriteWhole(HANDLE handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool WriteConsoleWhole(HANDLE console, const std::wstring& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 4096));
        if (WriteConsoleW(console, text.data() + done, chunk, &written, nullptr) == 0 ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// A console takes the text as UTF-16; a file, a pipe or another device its bytes.
bool WriteTo(HANDLE handle, const std::string& text) {
    DWORD mode = 0;
    if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0) {
        return WriteConsoleWhole(handle, Widen(WithCrLf(text)));
    }
    return WriteWhole(handle, WithCrLf(text));
}

bool UsableHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool ShowCommandLineText(const std::string& text, CommandLineStream stream,
                         const std::string& title) {
    const bool error = stream == CommandLineStream::Error;
    const HANDLE standard = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (UsableHandle(standard)) {
        return WriteTo(standard, text);
    }
    // Started from cmd.exe without a redirection: its console, where the user typed the command.
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool shown = console != INVALID_HANDLE_VALUE && WriteTo(console, text);
        if (console != INVALID_HANDLE_VALUE) {
            CloseHandle(console);
        }
        FreeConsole();
        if (shown) {
            return true;
        }
    }
    // Started from Explorer or a shortcut: no console anywhere.
    return MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(),
                       MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}
