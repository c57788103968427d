// The one running instance per settings file on Windows, with real processes of the built
// program: a later start of the same copy hands over and ends without touching the settings,
// another copy runs on its own, and the end of the running one, however it ends, frees the name.
#include <windows.h>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "ProgramWin.h"
#include "SingleInstance.h"
#include "WaitFor.h"
#include "WinTree.h"

using namespace wintree;
using namespace winprogram;
using namespace std::chrono_literals;

namespace {

int Starts(const fs::path& exe) {
    const std::string log = ReadAll(fs::path(exe).replace_extension(L".log"));
    int count = 0;
    for (auto at = log.find("Application started"); at != std::string::npos;
         at = log.find("Application started", at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

// This test process is the running instance, with a minimized window; the program started for
// the same settings file restores it and ends, having read and written nothing: also when the
// running instance names that file in other letter case, which Windows takes for the same file.
TEST(SingleInstanceWin, ASecondStartOfTheSameCopyRestoresTheRunningWindowAndEndsUntouched) {
    TempDir tmp;
    const fs::path exe = CopyProgram(tmp / "app");
    const std::string iniPath = IniFilePath(U8(exe));
    for (const std::string& name :
         {iniPath, QString::fromStdString(iniPath).toUpper().toStdString()}) {
        SCOPED_TRACE(name);
        SingleInstance running(name);
        ASSERT_FALSE(running.HandedOver());
        QWidget window;
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(window.isMinimized());
        running.RaiseOnRequest(&window);

        Program second(exe);
        ASSERT_TRUE(second.Started());
        EXPECT_EQ(second.ExitCode(20000), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMinimized(); }, 10000))
            << "the running window is still minimized";
        EXPECT_EQ(ReadAll(tmp / "app/quarnel-clean.ini"), kPreparedIni);
        EXPECT_FALSE(fs::exists(tmp / "app/quarnel-clean.log")) << "the second start ran";
    }
}

// Two starts of the real program: the later one ends; a copy of its own elsewhere is another
// program and runs beside it; once the running one is gone (ended by force, as by a crash) the
// next start runs as usual.
TEST(SingleInstanceWin, OneProgramRunsPerSettingsFileAndTheEndOfItFreesTheName) {
    TempDir tmp;
    const fs::path exe = CopyProgram(tmp / "app");
    const fs::path other = CopyProgram(tmp / "other");
    auto first = std::make_unique<Program>(exe);
    ASSERT_TRUE(first->Started());
    ASSERT_TRUE(testtree::WaitFor([&] { return Starts(exe) == 1; }, 30s))
        << "the first start did not log its start";

    Program second(exe);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.ExitCode(20000), 0);
    EXPECT_EQ(Starts(exe), 1);
    EXPECT_EQ(ReadAll(tmp / "app/quarnel-clean.ini"), kPreparedIni);

    Program beside(other);
    ASSERT_TRUE(beside.Started());
    EXPECT_TRUE(testtree::WaitFor([&] { return Starts(other) == 1; }, 30s))
        << "another copy did not run";
    EXPECT_EQ(beside.ExitCode(0), -1) << "another copy ended";

    first.reset();
    Program next(exe);
    ASSERT_TRUE(next.Started());
    EXPECT_TRUE(testtree::WaitFor([&] { return Starts(exe) == 2; }, 30s))
        << "the start after the end of the first did not run";
    EXPECT_EQ(next.ExitCode(0), -1) << "the start after the end of the first ended";
}
