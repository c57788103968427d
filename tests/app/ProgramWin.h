#pragma once

// The built program as the Windows tests run it: the one beside the test programs, a copy of it
// in a folder of its own with prepared settings, and a started process of it.
#include <windows.h>

#include <filesystem>
#include <string>

#include "AppPaths.h"
#include "WinTree.h"

namespace winprogram {

namespace fs = std::filesystem;

// The settings that CopyProgram puts beside the copy: a test that sees them changed knows that
// the copy stored.
inline const std::string kPreparedIni = "; prepared\r\n[Logging]\r\nLogToFile=1\r\n";

// The program the build made, beside this test program.
inline fs::path BuiltProgram() {
    return wintree::FromU8(ExeName()).parent_path() / L"quarnel-clean.exe";
}

// A copy of the built program in a folder of its own with the prepared settings, so that it
// keeps its settings and log beside itself.
inline fs::path CopyProgram(const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(BuiltProgram(), dir / L"quarnel-clean.exe");
    wintree::Touch(dir / L"quarnel-clean.ini", kPreparedIni);
    return dir / L"quarnel-clean.exe";
}

// A started program, ended by force when it is still running at the end of the test.
class Program {
public:
    explicit Program(const fs::path& exe) {
        std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, exe.parent_path().c_str(), &startup, &info) != 0;
        if (started) {
            CloseHandle(info.hThread);
        }
    }
    ~Program() {
        if (started) {
            End();
            CloseHandle(info.hProcess);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return started; }
    DWORD Pid() const { return info.dwProcessId; }
    // The exit code once it ended within `limit`, else -1 (STILL_ACTIVE stands for that too).
    long ExitCode(DWORD limitMs) const {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(info.hProcess, limitMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(info.hProcess, &code)) {
            return -1;
        }
        return static_cast<long>(code);
    }
    // As a crash ends it: nothing of its own runs any more.
    void End() {
        TerminateProcess(info.hProcess, 99);
        WaitForSingleObject(info.hProcess, 10000);
    }

private:
    PROCESS_INFORMATION info{};
    bool started = false;
};

} // namespace winprogram
