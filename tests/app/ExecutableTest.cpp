// The built program itself, copied into a fresh directory with a prepared INI file beside it.
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include "TempTree.h"

using namespace testtree;

namespace {
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        QThread::msleep(20);
    }
    return condition();
}
} // namespace

TEST(Executable, StartsLogsAndStoresItsSettingsWhenAskedToEnd) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    touch(exe, readFile(QC_EXE_PATH));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    touch(tmp / "quarnel-clean.ini",
          "; prepared by hand\r\n[frmMain]\r\nAppPositionX=64\r\n"
          "[Logging]\r\nLogToFile=1\r\n[Application]\r\nProjectDir=/nowhere\r\n"
          "FilesToDelete=5\r\n");

    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(tmp.path()));
    program.start(QString::fromStdString(exe), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const std::string logFile = tmp / "quarnel-clean.log";
    ASSERT_TRUE(WaitFor(
        [&] {
            return exists(logFile) &&
                   readFile(logFile).find("Application started") != std::string::npos;
        },
        std::chrono::seconds(20)));

    kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const std::string ini = readFile(tmp / "quarnel-clean.ini");
    EXPECT_EQ(ini.rfind("; prepared by hand\r\n", 0), 0u) << ini;
    for (const char* line : {"AppPositionX=64\r\n", "LogToFile=1\r\n", "ProjectDir=/nowhere\r\n",
                             "FilesToDelete=5\r\n", "DirsToDelete=0\r\n", "MaxUiLogLines=1000\r\n",
                             "Maximized=0\r\n", "AlwaysOnTop=0\r\n"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
    }
    const std::string log = readFile(logFile);
    EXPECT_EQ(log.find("Application started"), 25u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}
