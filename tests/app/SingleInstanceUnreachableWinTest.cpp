// A later start that finds the settings file's name taken and nobody to hand the request to
// (here this test holds the name, with no message window), in real windows: it says so in a
// message box and ends with status 1, the settings as they were and no log written.
#include <windows.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QString>
#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "WinTree.h"

using namespace wintree;

namespace {

// The visible top-level windows of process `pid`.
std::vector<HWND> WindowsOf(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND w, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->pid && IsWindowVisible(w)) {
                s->found.push_back(w);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

TEST(SingleInstanceWin, NobodyToHandOverToALaterStartSaysSoAndEndsUntouched) {
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        GTEST_SKIP() << "no native windows here (Wine without an X display)";
    }
    TempDir tmp;
    const fs::path built = FromU8(ExeName()).parent_path() / L"quarnel-clean.exe";
    fs::create_directories(tmp / "app");
    const fs::path exe = tmp / "app" / L"quarnel-clean.exe";
    fs::copy_file(built, exe);
    const std::string prepared = "; prepared\r\n[Logging]\r\nLogToFile=1\r\n";
    Touch(tmp / "app/quarnel-clean.ini", prepared);

    // The name the running instance takes: its settings file's path hashed, in upper case.
    QString path = QString::fromStdString(IniFilePath(U8(exe)));
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray hash =
        QCryptographicHash::hash(path.toUpper().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const std::wstring name = L"Local\\quarnel-clean-" + QString::fromLatin1(hash).toStdWString();
    const HANDLE held = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(held, nullptr);

    std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               exe.parent_path().c_str(), &startup, &info));
    CloseHandle(info.hThread);
    std::vector<HWND> windows;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !(windows = WindowsOf(info.dwProcessId)).empty(); }, 20000))
        << "the later start showed no window";
    // Closed as the title bar's close box does: a message box ends, a main window would store
    // its settings.
    for (HWND w : windows) {
        PostMessageW(w, WM_CLOSE, 0, 0);
    }
    DWORD code = STILL_ACTIVE;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    GetExitCodeProcess(info.hProcess, &code);
    if (code == STILL_ACTIVE) {
        TerminateProcess(info.hProcess, 99);
        WaitForSingleObject(info.hProcess, 10000);
    }
    CloseHandle(info.hProcess);
    ReleaseMutex(held);
    CloseHandle(held);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(ReadAll(tmp / "app/quarnel-clean.ini"), prepared) << "the later start stored";
    EXPECT_FALSE(fs::exists(tmp / "app/quarnel-clean.log")) << "the later start ran";
}
