// The built program on a display of its own under openbox: what the window manager decides
// (stacking, maximizing, restoring) and how the program ends on a termination signal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "Confine.h"
#include "Desktop.h"
#include "IniValue.h"
#include "LogLine.h"
#include "TempTree.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

const std::string kMainTitle = "Quarnel project cleaner";

// The main window's client area: the menu bar, then the designed 407 x 313 below it.
constexpr int kDesignedHeight = 313;

class WindowManager : public testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_unique<wm::Desktop>();
        touch(exe, readFile(QC_EXE_PATH));
        ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
        mkdirp(tmp / "proj");
        // A runtime folder of each test's own: programs started side by side share none.
        mkdirp(runtime);
        ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    }
    void TearDown() override {
        wm::Stop(program);
        desktop.reset();
    }

    // Starts the program with `iniBody` as its INI file and waits for its main window.
    void Start(const std::string& iniBody) {
        touch(ini, iniBody);
        program = wm::Spawn({exe}, {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}},
                            tmp.path());
        main = desktop->WaitForWindow(program, kMainTitle);
        ASSERT_NE(main, 0u) << "no main window";
    }

    // Waits for the program to end on its own; its exit code, or -1 when it did not end.
    int Ended(std::chrono::milliseconds limit) {
        const int status = wm::WaitForExit(program, limit);
        if (status == -1) {
            return -1;
        }
        program = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Height of the menu bar above the designed client area.
    int MenuHeight() { return desktop->GeometryOf(main).height - kDesignedHeight; }

    // Clicks until the dialog titled `title` is up: a click that comes while the window is
    // still being mapped is lost. Once a dialog is up, the main window takes no more clicks.
    // `keys`, when given, are pressed after each click (xdotool's key names).
    unsigned long ClickFor(const std::string& title, int x, int y, const std::string& keys = "") {
        std::vector<unsigned long> windows;
        wm::WaitFor(
            [&] {
                desktop->Click(main, x, y);
                if (!keys.empty()) {
                    wm::Run("xdotool sleep 0.3 key " + keys);
                }
                wm::WaitFor([&] { return !(windows = desktop->Windows(program, title)).empty(); },
                            1s);
                return windows.size() == 1;
            },
            15s);
        return windows.size() == 1 ? windows[0] : 0;
    }

    void OpenChooser() {
        chooser = ClickFor("Project dir:", 388, MenuHeight() + 15); // the "..." button
        ASSERT_NE(chooser, 0u) << "no folder chooser";
    }

    bool Maximized(unsigned long window) {
        const std::string state = desktop->StateOf(window);
        return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
               state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    }
    void SetMaximized(bool on) {
        wm::Run("wmctrl -i -r " + std::to_string(main) + " -b " + (on ? "add" : "remove") +
                ",maximized_vert,maximized_horz");
    }
    // Asks the window manager to close the main window, as its close button does.
    void CloseMain() { wm::Run("wmctrl -i -c " + std::to_string(main)); }

    TempDir tmp;
    std::string exe = tmp / "quarnel-clean";
    std::string ini = tmp / "quarnel-clean.ini";
    std::string logFile = tmp / "quarnel-clean.log";
    std::string runtime = tmp / "runtime";
    std::unique_ptr<wm::Desktop> desktop;
    pid_t program = -1;
    unsigned long main = 0;
    unsigned long chooser = 0;
};

} // namespace

TEST_F(WindowManager, DialogsStackAboveAnAlwaysOnTopMainWindow) {
    Start("[frmMain]\r\nAlwaysOnTop=1\r\n[Application]\r\nProjectDir=" + tmp / "proj" + "\r\n");
    ASSERT_NE(desktop->StateOf(main).find("_NET_WM_STATE_ABOVE"), std::string::npos);

    const auto above = [this](unsigned long dialog) {
        const auto stack = desktop->Stacking();
        const auto at = [&stack](unsigned long w) {
            return std::find(stack.begin(), stack.end(), w);
        };
        return at(dialog) != stack.end() && at(main) < at(dialog);
    };
    OpenChooser();
    EXPECT_TRUE(wm::WaitFor([&] { return above(chooser); }, 5s));
    const std::string owner = wm::Run("xprop -id " + std::to_string(chooser) + " WM_TRANSIENT_FOR");
    const auto hex = owner.find("0x");
    ASSERT_NE(hex, std::string::npos) << owner;
    EXPECT_EQ(std::strtoul(owner.c_str() + hex, nullptr, 16), main);
    wm::Run("xdotool key --window " + std::to_string(chooser) + " Escape");
    ASSERT_TRUE(wm::WaitFor([&] { return desktop->Windows(program, "Project dir:").empty(); }, 5s));

    // Configuration, Settings: the menu title's place follows the menu bar's font.
    const unsigned long settings = ClickFor("Settings", 79, MenuHeight() / 2, "Down Return");
    ASSERT_NE(settings, 0u) << "no settings dialog";
    EXPECT_TRUE(wm::WaitFor([&] { return above(settings); }, 5s));
}

TEST_F(WindowManager, MaximizeWorksAndRestoreReturnsToTheStoredPosition) {
    Start("[frmMain]\r\nAppPositionX=200\r\nAppPositionY=150\r\n");
    const auto normal = desktop->GeometryOf(main);
    SetMaximized(true);
    ASSERT_TRUE(wm::WaitFor(
        [&] { return Maximized(main) && desktop->GeometryOf(main).width == 1024; }, 5s));
    SetMaximized(false);
    ASSERT_TRUE(wm::WaitFor([&] { return !Maximized(main); }, 5s));
    ASSERT_TRUE(wm::WaitFor(
        [&] {
            const auto g = desktop->GeometryOf(main);
            return g.x == normal.x && g.y == normal.y && g.width == normal.width &&
                   g.height == normal.height;
        },
        5s));
    CloseMain();
    ASSERT_EQ(Ended(10s), 0);
    const std::string stored = readFile(ini);
    EXPECT_EQ(IniValue(stored, "AppPositionX"), "200");
    EXPECT_EQ(IniValue(stored, "AppPositionY"), "150");
    EXPECT_EQ(IniValue(stored, "Maximized"), "0");
}

TEST_F(WindowManager, AMaximizedStartKeepsAndRestoresToTheStoredPosition) {
    const std::string maximizedAt = "[frmMain]\r\nAppPositionX=200\r\nAppPositionY=150\r\n"
                                    "Maximized=1\r\n";
    // Closed while maximized: the position stays the stored one.
    Start(maximizedAt);
    ASSERT_TRUE(wm::WaitFor([&] { return Maximized(main); }, 5s));
    CloseMain();
    ASSERT_EQ(Ended(10s), 0);
    std::string stored = readFile(ini);
    EXPECT_EQ(IniValue(stored, "Maximized"), "1");
    EXPECT_EQ(IniValue(stored, "AppPositionX"), "200");
    EXPECT_EQ(IniValue(stored, "AppPositionY"), "150");

    // Restored: the window goes back there, at its designed size.
    Start(maximizedAt);
    ASSERT_TRUE(wm::WaitFor([&] { return Maximized(main); }, 5s));
    SetMaximized(false);
    ASSERT_TRUE(wm::WaitFor(
        [&] { return !Maximized(main) && desktop->GeometryOf(main).width == 407; }, 5s));
    CloseMain();
    ASSERT_EQ(Ended(10s), 0);
    stored = readFile(ini);
    EXPECT_EQ(IniValue(stored, "Maximized"), "0");
    EXPECT_EQ(IniValue(stored, "AppPositionX"), "200");
    EXPECT_EQ(IniValue(stored, "AppPositionY"), "150");
}

TEST_F(WindowManager, SigtermWithTheChooserOpenEndsTheProgramWithItsSettingsStored) {
    Start("; kept\r\n[Application]\r\nProjectDir=" + tmp / "proj" + "\r\nFilesToDelete=5\r\n");
    OpenChooser();
    kill(program, SIGTERM);
    ASSERT_EQ(Ended(3s), 0);
    const std::string stored = readFile(ini);
    EXPECT_EQ(stored.rfind("; kept\r\n", 0), 0u);
    EXPECT_EQ(IniValue(stored, "ProjectDir"), tmp / "proj");
    EXPECT_EQ(IniValue(stored, "FilesToDelete"), "5");
    EXPECT_EQ(IniValue(stored, "MaxUiLogLines"), "1000"); // written by this run
}

namespace {
constexpr int kDirs = 200;
constexpr int kFilesPerDir = 1000;

std::string FileName(int dir, int file) {
    return "d" + std::to_string(dir) + "/f" + std::to_string(file) + ".obj";
}
} // namespace

TEST_F(WindowManager, SigtermDuringALongCleanEndsItAtOnceWithATrueLogAndTheSettingsStored) {
    const std::string proj = tmp / "proj";
    for (int d = 0; d < kDirs; ++d) {
        mkdirp(proj + "/d" + std::to_string(d));
        for (int f = 0; f < kFilesPerDir; ++f) {
            const int fd = open((proj + "/" + FileName(d, f)).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    // Changes stay inside this test's tree: the program inherits the confinement.
    SandboxIn(tmp.path());
    Start("[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\nProjectDir=" + proj +
          "\r\n");
    const auto logSize = [this] {
        struct stat st {};
        return stat(logFile.c_str(), &st) == 0 ? st.st_size : 0;
    };
    const auto started = logSize(); // "Application started"
    // A click that comes while the window is still being mapped is lost: click again until
    // the walk logs. The walk blocks the event loop, so no click reaches a running walk.
    const int height = desktop->GeometryOf(main).height;
    ASSERT_TRUE(wm::WaitFor(
        [&] {
            desktop->Click(main, 323, height - 37); // "Clean project directory"
            return wm::WaitFor([&] { return logSize() > started; }, 1s);
        },
        15s));
    ASSERT_TRUE(wm::WaitFor([&] { return logSize() > 100000; }, 30s));

    // What the walk does after the signal is counted in log lines, not in time, which a loaded
    // machine stretches: the program is held still while the lines so far are counted and the
    // signal is sent, so that every line beyond that count was written after the signal. The
    // signal goes to the thread that walks, as the kernel hands a process's signal to its main
    // thread whenever that thread can take it; so the count is the program's, not the
    // scheduler's.
    const auto lines = [this] {
        const std::string log = readFile(logFile);
        return std::count(log.begin(), log.end(), '\n');
    };
    ASSERT_EQ(kill(program, SIGSTOP), 0);
    int stopped = 0;
    ASSERT_EQ(waitpid(program, &stopped, WUNTRACED), program);
    ASSERT_TRUE(WIFSTOPPED(stopped));
    const auto before = lines();
    ASSERT_EQ(tgkill(program, program, SIGTERM), 0);
    ASSERT_EQ(kill(program, SIGCONT), 0);
    ASSERT_EQ(Ended(10s), 0);
    // The walk ends with the entry in hand: at most its one line comes after the signal.
    EXPECT_LE(lines() - before, 1);

    // Every line names a file that is gone, and every file that is gone has its line.
    const std::string log = readFile(logFile);
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.back(), '\n');
    const std::string last = testtree::LogMessages(log).back();
    ASSERT_EQ(last.rfind("File " + proj + "/", 0), 0u) << last;
    ASSERT_EQ(last.substr(last.size() - 8), " deleted") << last;
    EXPECT_FALSE(exists(last.substr(5, last.size() - 13)));
    const auto deletedLines = std::count(log.begin(), log.end(), '\n') - 1; // "Application started"
    int remaining = 0;
    for (int d = 0; d < kDirs; ++d) {
        remaining += static_cast<int>(listDir(proj + "/d" + std::to_string(d)).size());
    }
    EXPECT_GT(remaining, 0) << "the walk ran to its end";
    EXPECT_EQ(deletedLines + remaining, kDirs * kFilesPerDir);

    EXPECT_EQ(IniValue(readFile(ini), "ProjectDir"), proj);
}
