// The built program on a display of its own under openbox: what the window manager decides
// (stacking, maximizing, restoring) and how the program ends on a termination signal.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Confine.h"
#include "ProgramFixture.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

class WindowManager : public wm::LongCleanFixture {
protected:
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

    unsigned long chooser = 0;
};

} // namespace

TEST_F(WindowManager, DialogsStackAboveAnAlwaysOnTopMainWindow) {
    Launch("[frmMain]\r\nAlwaysOnTop=1\r\n[Application]\r\nProjectDir=" + tmp / "proj" + "\r\n");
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
    Launch("[frmMain]\r\nAppPositionX=200\r\nAppPositionY=150\r\n");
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
    Launch(maximizedAt);
    ASSERT_TRUE(wm::WaitFor([&] { return Maximized(main); }, 5s));
    CloseMain();
    ASSERT_EQ(Ended(10s), 0);
    std::string stored = readFile(ini);
    EXPECT_EQ(IniValue(stored, "Maximized"), "1");
    EXPECT_EQ(IniValue(stored, "AppPositionX"), "200");
    EXPECT_EQ(IniValue(stored, "AppPositionY"), "150");

    // Restored: the window goes back there, at its designed size.
    Launch(maximizedAt);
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
    Launch("; kept\r\n[Application]\r\nProjectDir=" + tmp / "proj" + "\r\nFilesToDelete=5\r\n");
    OpenChooser();
    kill(program, SIGTERM);
    // The chooser's own loop ends, then the main window stores and the program ends: on a loaded
    // machine that takes seconds, and the deadline is for a program that does not end at all.
    ASSERT_EQ(Ended(30s), 0) << "the program did not end within 30 s of the signal";
    const std::string stored = readFile(ini);
    EXPECT_EQ(stored.rfind("; kept\r\n", 0), 0u);
    EXPECT_EQ(IniValue(stored, "ProjectDir"), tmp / "proj");
    EXPECT_EQ(IniValue(stored, "FilesToDelete"), "5");
    EXPECT_EQ(IniValue(stored, "MaxUiLogLines"), "1000"); // written by this run
}

TEST_F(WindowManager, SigtermDuringALongCleanEndsItAtOnceWithATrueLogAndTheSettingsStored) {
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    // Changes stay inside this test's tree: the program inherits the confinement.
    SandboxIn(tmp.path());
    Launch("[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\nProjectDir=" + proj +
           "\r\n");
    ASSERT_NO_FATAL_FAILURE(StartClean(100000));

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

    ExpectATrueLog();
}
