// The one running instance per settings file on Windows, with real processes of the built
// program: a later start of the same copy hands over and ends without touching the settings,
// another copy runs on its own, and the end of the running one, however it ends, frees the name.
#include <windows.h>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "SingleInstance.h"
#include "WaitFor.h"
#include "WinTree.h"

using namespace wintree;
using namespace std::chrono_literals;

namespace {

const std::string kPreparedIni = "; prepared\r\n[Logging]\r\nLogToFile=1\r\n";

// A copy of the built program in a folder of its own with the prepared settings, so that it
// keeps its settings and log beside itself.
fs::path CopyProgram(const fs::path& dir) {
    const fs::path built = FromU8(ExeName()).parent_path() / L"quarnel-clean.exe";
    fs::create_directories(dir);
    fs::copy_file(built, dir / L"quarnel-clean.exe");
    Touch(dir / L"quarnel-clean.ini", kPreparedIni);
    return dir / L"quarnel-clean.exe";
}

int Starts(const fs::path& exe) {
    const std::string log = ReadAll(fs::path(exe).replace_extension(L".log"));
    int count = 0;
    for (auto at = log.find("Application started"); at != std::string::npos;
         at = log.find("Application started", at + 1)) {
        ++count;
    }
    return count;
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
