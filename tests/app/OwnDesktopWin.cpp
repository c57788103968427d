#include "OwnDesktopWin.h"

#include <windows.h>

#include <cstdio>
#include <string>

bool OnADesktopOfItsOwn() {
    return GetEnvironmentVariableW(L"QC_ON_OWN_DESKTOP", nullptr, 0) != 0;
}

int RunOnADesktopOfItsOwn() {
    const std::wstring name = L"qc-desktop-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop == nullptr) {
        std::fprintf(stderr, "cannot make a desktop: error %lu\n", GetLastError());
        return 1;
    }
    std::wstring desktopName = name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.data();
    PROCESS_INFORMATION process{};
    SetEnvironmentVariableW(L"QC_ON_OWN_DESKTOP", L"1");
    std::wstring line = GetCommandLineW();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "cannot start on the desktop: error %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseDesktop(desktop);
    return static_cast<int>(code);
}
