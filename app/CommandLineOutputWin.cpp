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

// Hands `text` to `write` (a call that writes at most the count given and says how much it
// wrote) `most` units at a time until all of it is written; false when a call fails or writes
// nothing.
template <class Text, class Write>
bool WriteWhole(const Text& text, std::size_t most, Write write) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min(text.size() - done, most));
        if (write(text.data() + done, chunk, &written) == 0 || written == 0) {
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
        return WriteWhole(Widen(WithCrLf(text)), 4096,
                          [handle](const wchar_t* units, DWORD count, DWORD* written) {
                              return WriteConsoleW(handle, units, count, written, nullptr);
                          });
    }
    return WriteWhole(WithCrLf(text), std::size_t{1} << 20,
                      [handle](const char* bytes, DWORD count, DWORD* written) {
                          return WriteFile(handle, bytes, count, written, nullptr);
                      });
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
