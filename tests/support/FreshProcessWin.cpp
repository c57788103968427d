#include "FreshProcess.h"

#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ChildExit.h"

namespace testtree {

void RunAloneInANewProcess(const std::string& name, const std::string& report) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        ADD_FAILURE() << "cannot find this program's path for " << name;
        return;
    }
    // Test names are ASCII identifiers, the paths need no more than quotes.
    const std::wstring reportPath =
        std::filesystem::path(std::u8string(report.begin(), report.end())).wstring();
    std::wstring command = L"\"" + std::wstring(exe, length) + L"\" --gtest_filter=" +
                           std::wstring(name.begin(), name.end()) +
                           L" --gtest_brief=1 \"--gtest_output=json:" + reportPath + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start a process for " << name << ": error " << GetLastError();
        return;
    }
    // Past its own test's deadline (TestDeadline.h), which ends a hang in a test; this one ends
    // a hang before its tests start.
    DWORD code = 1;
    if (!EndedWithin(process.hProcess, std::chrono::seconds(200), code)) {
        ADD_FAILURE() << "the process for " << name << " still ran after 200 s, and was ended";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (code != 0) {
        ADD_FAILURE() << "failed in a process of its own (exit code " << code << ")";
    }
}

} // namespace testtree
