// The built program itself, copied into a fresh directory, with a prepared INI file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "ProgramCopy.h"
#include "TempTree.h"
#include "WaitFor.h"

using namespace testtree;

namespace {

bool Contains(const std::string& path, const std::string& text) {
    return exists(path) && readFile(path).find(text) != std::string::npos;
}

const std::string kPreparedIni =
    "; prepared by hand\r\n[frmMain]\r\nAppPositionX=64\r\n[Logging]\r\nLogToFile=1\r\n"
    "[Application]\r\nProjectDir=/nowhere\r\nFilesToDelete=5\r\n";

// The environment that points the program's XDG folders for settings and log into `tmp`
// ("cfg" and "state").
std::vector<std::pair<QString, QString>> XdgFoldersUnder(const TempDir& tmp) {
    return {{"XDG_CONFIG_HOME", QString::fromStdString(tmp / "cfg")},
            {"XDG_STATE_HOME", QString::fromStdString(tmp / "state")}};
}

// Starts the program at `exe` with `env` added (a null value removes the variable), waits for its
// first line in `logFile`, runs `whileRunning` on its pid, then asks it to end as a session does,
// with SIGTERM.
void RunUntilStartedThenTerminate(const std::string& exe, const std::string& logFile,
                                  const std::vector<std::pair<QString, QString>>& env,
                                  const std::function<void(pid_t)>& whileRunning = {},
                                  std::string* errors = nullptr) {
    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, value] : env) {
        value.isNull() ? environment.remove(name) : environment.insert(name, value);
    }
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(exe), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return Contains(logFile, "Application started"); },
                        std::chrono::seconds(20)));
    if (whileRunning) {
        whileRunning(static_cast<pid_t>(program.processId()));
    }
    kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    if (errors != nullptr) {
        *errors = program.readAllStandardError().toStdString();
    }
}

// The prepared settings, stored at the close; `onto` the prepared file itself, which keeps its
// comment, or into a new one.
enum class StoredOnto { ThePreparedFile, ANewFile };
void ExpectStoredSettings(const std::string& iniPath,
                          StoredOnto onto = StoredOnto::ThePreparedFile) {
    const std::string ini = readFile(iniPath);
    EXPECT_EQ(ini.rfind("; prepared by hand\r\n", 0) == 0, onto == StoredOnto::ThePreparedFile)
        << ini;
    for (const char* line : {"AppPositionX=64\r\n", "LogToFile=1\r\n", "ProjectDir=/nowhere\r\n",
                             "FilesToDelete=5\r\n", "DirsToDelete=0\r\n", "MaxUiLogLines=1000\r\n",
                             "Maximized=0\r\n", "AlwaysOnTop=0\r\n"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
    }
}

} // namespace

// The sockets (and other descriptors) that the program holds, with whether each is closed on
// exec, so that a browser started from the About window inherits none of them.
std::vector<std::pair<std::string, bool>> SocketsOf(pid_t pid) {
    std::vector<std::pair<std::string, bool>> sockets;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : listDir(fdDir)) {
        char target[256] = {};
        if (readlink((fdDir + "/" + fd).c_str(), target, sizeof target - 1) <= 0 ||
            std::string(target).rfind("socket:", 0) != 0) {
            continue;
        }
        const std::string info = readFile("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
        const auto flags = info.find("flags:");
        const unsigned long value = std::stoul(info.substr(flags + 6), nullptr, 8);
        sockets.emplace_back(fd, (value & O_CLOEXEC) != 0);
    }
    return sockets;
}

TEST(Executable, BesideItselfItLogsAndStoresItsSettingsWhenAskedToEnd) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    CopyProgram(exe);
    touch(tmp / "quarnel-clean.ini", kPreparedIni);

    RunUntilStartedThenTerminate(exe, tmp / "quarnel-clean.log", {}, [](pid_t pid) {
        const auto sockets = SocketsOf(pid);
        EXPECT_FALSE(sockets.empty()); // the termination signals' socket pair at least
        for (const auto& [fd, closeOnExec] : sockets) {
            EXPECT_TRUE(closeOnExec) << "socket descriptor " << fd;
        }
    });

    ExpectStoredSettings(tmp / "quarnel-clean.ini");
    const std::string log = readFile(tmp / "quarnel-clean.log");
    EXPECT_EQ(log.find("Application started"), 25u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST(Executable, ItRaisesItsSoftLimitOfOpenDescriptorsToTheHardOne) {
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max <= 256) {
        GTEST_SKIP() << "the hard limit of " << limit.rlim_max << " leaves nothing to raise";
    }
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    CopyProgram(exe);
    touch(tmp / "quarnel-clean.ini", kPreparedIni);
    // What the program inherits; this process takes its own back once the program runs.
    const struct rlimit low { 256, limit.rlim_max };
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::string seen;
    RunUntilStartedThenTerminate(exe, tmp / "quarnel-clean.log", {}, [&](pid_t pid) {
        setrlimit(RLIMIT_NOFILE, &limit);
        std::istringstream limits(readFile("/proc/" + std::to_string(pid) + "/limits"));
        for (std::string line; std::getline(limits, line);) {
            if (line.rfind("Max open files", 0) == 0) {
                seen = line;
            }
        }
    });
    setrlimit(RLIMIT_NOFILE, &limit);
    std::istringstream fields(seen.substr(std::string("Max open files").size()));
    std::string soft;
    std::string hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, hard) << seen;
    EXPECT_EQ(hard, limit.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_max));
}

TEST(Executable, InAReadOnlyDirectoryItKeepsItsFilesInTheXdgFolders) {
    TempDir tmp;
    const std::string exe = tmp / "bin/quarnel-clean";
    CopyProgram(exe);
    ASSERT_EQ(chmod((tmp / "bin").c_str(), 0555), 0);
    touch(tmp / "cfg/quarnel-clean/quarnel-clean.ini", kPreparedIni);

    RunUntilStartedThenTerminate(exe, tmp / "state/quarnel-clean/quarnel-clean.log",
                                 XdgFoldersUnder(tmp));

    ExpectStoredSettings(tmp / "cfg/quarnel-clean/quarnel-clean.ini");
    EXPECT_EQ(listDir(tmp / "bin"), std::vector<std::string>{"quarnel-clean"});
}

// The user's INI file in a read-only program folder is read, and the settings go to the XDG file,
// so that the ticks and the directory carry over.
TEST(Executable, InAReadOnlyDirectoryItReadsTheIniFileBesideItAndStoresToTheXdgFile) {
    TempDir tmp;
    const std::string exe = tmp / "bin/quarnel-clean";
    CopyProgram(exe);
    touch(tmp / "bin/quarnel-clean.ini", kPreparedIni);
    ASSERT_EQ(chmod((tmp / "bin").c_str(), 0555), 0);

    RunUntilStartedThenTerminate(exe, tmp / "state/quarnel-clean/quarnel-clean.log",
                                 XdgFoldersUnder(tmp));

    ExpectStoredSettings(tmp / "cfg/quarnel-clean/quarnel-clean.ini", StoredOnto::ANewFile);
    EXPECT_EQ(readFile(tmp / "bin/quarnel-clean.ini"), kPreparedIni);
}

// Settings that cannot be stored at a termination signal: the reason goes to standard error,
// since nothing may wait for an answer, and the program ends as ever.
TEST(Executable, AtATerminationSignalASettingsStoreThatFailsIsReportedOnStandardError) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    CopyProgram(exe);
    touch(tmp / "quarnel-clean.ini", kPreparedIni);
    ASSERT_EQ(chmod((tmp / "quarnel-clean.ini").c_str(), 0444), 0);

    std::string errors;
    RunUntilStartedThenTerminate(exe, tmp / "quarnel-clean.log", {}, {}, &errors);

    EXPECT_NE(errors.find("quarnel-clean: not all settings could be stored: cannot store in " +
                          tmp / "quarnel-clean.ini: the file is read-only"),
              std::string::npos)
        << errors;
    EXPECT_EQ(readFile(tmp / "quarnel-clean.ini"), kPreparedIni);
}

// A FIFO without a reader where the log file should be: the program does not wait for a reader,
// reaches its event loop, and at SIGTERM stores its settings and ends; the FIFO gets nothing.
TEST(Executable, AFifoAsLogFileNeitherHoldsTheStartNorTheEndAtATerminationSignal) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    CopyProgram(exe);
    touch(tmp / "quarnel-clean.ini", kPreparedIni);
    ASSERT_EQ(mkfifo((tmp / "quarnel-clean.log").c_str(), 0644), 0);

    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(exe), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const std::string wchan = "/proc/" + std::to_string(program.processId()) + "/wchan";
    // The event loop waits in poll; an open of the FIFO would wait in the kernel's FIFO open.
    std::string waitingIn;
    EXPECT_TRUE(WaitFor(
        [&] {
            waitingIn = exists(wchan) ? readFile(wchan) : std::string();
            return waitingIn.find("poll") != std::string::npos;
        },
        std::chrono::seconds(15)))
        << "the program waits in " << waitingIn;
    kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000)) << "no end 20 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    ExpectStoredSettings(tmp / "quarnel-clean.ini");
    struct stat st {};
    ASSERT_EQ(lstat((tmp / "quarnel-clean.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Without any display the program says so in one line and ends, rather than aborting in Qt.
TEST(Executable, WithoutADisplayItSaysSoInOneLineAndEndsWithStatusOne) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    CopyProgram(exe);
    mkdirp(tmp / "runtime");
    for (const QString& platform : {QString(), QStringLiteral("xcb")}) {
        SCOPED_TRACE(platform.toStdString());
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}) {
            environment.remove(name);
        }
        if (!platform.isNull()) {
            environment.insert("QT_QPA_PLATFORM", platform);
        }
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp / "runtime"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString(exe), {});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError().toStdString(),
                  "quarnel-clean: cannot open display: DISPLAY is not set, WAYLAND_DISPLAY is not "
                  "set\n");
        EXPECT_EQ(listDir(tmp.path()), (std::vector<std::string>{"quarnel-clean", "runtime"}));
    }
}

// Under a compositor with no X server the program runs as a Wayland client, which is never
// told where its window is: the position stored before stays, the rest is stored as usual.
TEST(Executable, OnWaylandItKeepsTheStoredPosition) {
    TempDir tmp;
    mkdirp(tmp / "runtime");
    ASSERT_EQ(chmod((tmp / "runtime").c_str(), 0700), 0);
    QProcess compositor;
    auto compositorEnv = QProcessEnvironment::systemEnvironment();
    compositorEnv.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp / "runtime"));
    compositor.setProcessEnvironment(compositorEnv);
    compositor.setStandardOutputFile(QString::fromStdString(tmp / "weston.log"));
    compositor.setStandardErrorFile(QString::fromStdString(tmp / "weston.log"));
    compositor.start("weston", {"--backend=headless-backend.so", "--socket=wl-quarnel",
                                "--shell=kiosk-shell.so", "--idle-time=0"});
    // Until weston listens or has ended (no headless backend here, say): a slow start on a loaded
    // machine is waited for, not taken for a missing compositor.
    const std::string socket = tmp / "runtime/wl-quarnel";
    // A minute is long past a loaded machine's start of a program, and ends a start that hangs.
    if (!compositor.waitForStarted(60000)) {
        ASSERT_EQ(compositor.error(), QProcess::FailedToStart) << "weston not started in 60 s";
        GTEST_SKIP() << "no weston here";
    }
    WaitFor(
        [&] {
            compositor.waitForFinished(0);
            return exists(socket) || compositor.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60));
    if (!exists(socket)) {
        if (compositor.state() == QProcess::NotRunning) {
            GTEST_SKIP() << "no headless weston here: " << readFile(tmp / "weston.log");
        }
        FAIL() << "weston made no socket in 60 s";
    }

    const std::string exe = tmp / "quarnel-clean";
    CopyProgram(exe);
    std::string prepared = kPreparedIni;
    prepared.insert(prepared.find("AppPositionX=64"), "AppPositionY=77\r\n");
    touch(tmp / "quarnel-clean.ini", prepared);
    // Under the leak checker: the suppressions of the Wayland client's allocations at exit
    // match on the full stack only, as the EGL driver's frames have no symbols.
    QString leakOptions = qEnvironmentVariable("LSAN_OPTIONS");
    if (!leakOptions.isEmpty()) {
        leakOptions += ":fast_unwind_on_malloc=0";
    }
    RunUntilStartedThenTerminate(exe, tmp / "quarnel-clean.log",
                                 {{"LSAN_OPTIONS", leakOptions},
                                  {"QT_QPA_PLATFORM", QString()},
                                  {"DISPLAY", QString()},
                                  {"WAYLAND_DISPLAY", "wl-quarnel"},
                                  {"XDG_RUNTIME_DIR", QString::fromStdString(tmp / "runtime")}});
    compositor.terminate();
    compositor.waitForFinished(10000);

    ExpectStoredSettings(tmp / "quarnel-clean.ini");
    const std::string ini = readFile(tmp / "quarnel-clean.ini");
    EXPECT_NE(ini.find("AppPositionY=77\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("AppWidth="), std::string::npos) << ini;
}
