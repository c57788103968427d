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
#include "ProgramWin.h"
#include "WinTree.h"

using namespace wintree;
using namespace winprogram;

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
    const fs::path exe = CopyProgram(tmp / "app");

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

    {
        Program later(exe);
        ASSERT_TRUE(later.Started());
        std::vector<HWND> windows;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !(windows = WindowsOf(later.Pid())).empty(); }, 20000))
            << "the later start showed no window";
        // Closed as the title bar's close box does: a message box ends, a main window would
        // store its settings.
        for (HWND w : windows) {
            PostMessageW(w, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(later.ExitCode(20000), 1);
    } // ended by force here if it still runs
    ReleaseMutex(held);
    CloseHandle(held);
    EXPECT_EQ(ReadAll(tmp / "app/quarnel-clean.ini"), kPreparedIni) << "the later start stored";
    EXPECT_FALSE(fs::exists(tmp / "app/quarnel-clean.log")) << "the later start ran";
}
