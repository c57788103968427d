// The program's modal windows against its stay-on-top windows, on a display of its own under
// openbox: with the log window open, each modal window opens above every window of the program,
// the stay-on-top windows leave the "above" layer while it is up, and once it is gone they are
// back there in their order, with "Window always on top" off and on.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramFixture.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

// Right of the log window, which opens centred on the 1024 x 768 screen, so that no click on
// the main window lands on the log window; the dialogs, centred on the main window, then open
// partly over the log window.
constexpr int kMainX = 600;

enum class Modal { About, Settings, Chooser, MessageBox };

struct Case {
    Modal modal;
    bool alwaysOnTop;
};

std::string Name(const Case& c) {
    static const char* const names[] = {"About", "Settings", "Chooser", "MessageBox"};
    return std::string(names[static_cast<int>(c.modal)]) +
           (c.alwaysOnTop ? "AlwaysOnTop" : "NotOnTop");
}

class ModalStacking : public wm::ProgramFixture {
protected:
    // Starts the program and waits for its main window. A project directory that does not
    // exist makes the clean button answer with a message box, and nothing is walked.
    void Start(bool alwaysOnTop, const std::string& projectDir) {
        Launch("[frmMain]\r\nAppPositionX=" + std::to_string(kMainX) + "\r\nAppPositionY=30\r\n" +
               "AlwaysOnTop=" + (alwaysOnTop ? "1" : "0") +
               "\r\n[Application]\r\nProjectDir=" + projectDir + "\r\n");
    }

    // Clicks at `x`,`y` in the main window (then presses `keys`, xdotool's names) until a window
    // that the window manager did not list before comes; that window, or 0. A click that comes
    // while a window is still being mapped is lost, so it is repeated.
    unsigned long ClickForNewWindow(int x, int y, const std::string& keys) {
        const std::vector<unsigned long> before = desktop->Stacking();
        unsigned long found = 0;
        wm::WaitFor(
            [&] {
                desktop->Click(main, x, y);
                if (!keys.empty()) {
                    wm::Run("xdotool sleep 0.3 key " + keys);
                }
                return wm::WaitFor(
                    [&] {
                        for (const unsigned long w : desktop->Stacking()) {
                            if (std::find(before.begin(), before.end(), w) == before.end()) {
                                found = w;
                            }
                        }
                        return found != 0;
                    },
                    1s);
            },
            15s);
        return found;
    }

    void OpenLog() {
        log = ClickForNewWindow(20, MenuHeight() / 2, "Down Return"); // View, Log
        ASSERT_NE(log, 0u) << "no log window";
        ASSERT_TRUE(wm::WaitFor([&] { return Above(log) && Over(log, main); }, 5s)) << Described();
    }

    void Check(const Case& c);
    void CheckMinimized(Modal modal);

    unsigned long OpenModal(Modal modal) {
        const int menu = MenuHeight() / 2;
        switch (modal) {
        case Modal::About:
            return ClickForNewWindow(150, menu, "Down Return"); // Help, About
        case Modal::Settings:
            return ClickForNewWindow(79, menu, "Down Return"); // Configuration, Settings
        case Modal::Chooser:
            return ClickForNewWindow(388, MenuHeight() + 15, ""); // "..."
        case Modal::MessageBox: {
            const int height = desktop->GeometryOf(main).height;
            return ClickForNewWindow(323, height - 37, ""); // "Clean project directory"
        }
        }
        return 0;
    }

    bool Above(unsigned long window) const {
        return desktop->StateOf(window).find("_NET_WM_STATE_ABOVE") != std::string::npos;
    }
    // Whether `upper` is listed above `lower` in the window manager's stacking order.
    bool Over(unsigned long upper, unsigned long lower) const {
        const auto stack = desktop->Stacking();
        const auto u = std::find(stack.begin(), stack.end(), upper);
        const auto l = std::find(stack.begin(), stack.end(), lower);
        return u != stack.end() && l != stack.end() && l < u;
    }
    // The stacking order, bottom first, for a failure's message.
    std::string Described() const {
        std::string text = "stacking (bottom first):";
        for (const unsigned long w : desktop->Stacking()) {
            text += " " +
                    std::string(w == main  ? "main"
                                : w == log ? "log"
                                           : "other") +
                    (Above(w) ? "(above)" : "");
        }
        return text;
    }

    unsigned long log = 0;
};

} // namespace

// The modal window `c` names is above every window of the program while it is up, and the
// stay-on-top windows are back in the band in their order once it has gone.
void ModalStacking::Check(const Case& c) {
    SCOPED_TRACE(Name(c));
    Start(c.alwaysOnTop, c.modal == Modal::MessageBox ? tmp / "missing" : tmp / "proj");
    ASSERT_TRUE(wm::WaitFor([&] { return Above(main) == c.alwaysOnTop; }, 5s));
    OpenLog();
    // A click on the main window's status bar (right of the log window) makes it the active
    // window, as the click that opens the modal window does. It is above the log window then
    // only when both stay on top.
    desktop->Click(main, 360, desktop->GeometryOf(main).height - 5);
    ASSERT_TRUE(wm::WaitFor([&] { return Over(main, log) == c.alwaysOnTop; }, 5s)) << Described();

    const unsigned long modal = OpenModal(c.modal);
    ASSERT_NE(modal, 0u) << "the modal window did not come";
    EXPECT_TRUE(wm::WaitFor([&] { return Over(modal, log) && Over(modal, main); }, 5s))
        << Described();
    EXPECT_FALSE(Above(log));
    EXPECT_FALSE(Above(main));
    const auto stack = desktop->Stacking();
    EXPECT_EQ(stack.back(), modal) << Described();

    // The window manager's close, as the title bar's close box gives it.
    wm::Run("wmctrl -i -c " + std::to_string(modal));
    ASSERT_TRUE(wm::WaitFor(
        [&] {
            const auto now = desktop->Stacking();
            return std::find(now.begin(), now.end(), modal) == now.end();
        },
        5s))
        << "the modal window did not close";
    // Back in the band, in the order they had before.
    EXPECT_TRUE(wm::WaitFor(
        [&] {
            return Above(log) && Above(main) == c.alwaysOnTop && Over(main, log) == c.alwaysOnTop;
        },
        5s))
        << Described();
}

// A test each (not a parameterized suite, which GoogleTest would run after WindowManagerTest.cpp's
// last test, which confines the process).
TEST_F(ModalStacking, AboutIsAboveTheLogWindow) {
    Check({Modal::About, false});
}
TEST_F(ModalStacking, AboutIsAboveTheLogWindowAndAnAlwaysOnTopMainWindow) {
    Check({Modal::About, true});
}
TEST_F(ModalStacking, SettingsIsAboveTheLogWindow) {
    Check({Modal::Settings, false});
}
TEST_F(ModalStacking, SettingsIsAboveTheLogWindowAndAnAlwaysOnTopMainWindow) {
    Check({Modal::Settings, true});
}
TEST_F(ModalStacking, TheFolderChooserIsAboveTheLogWindow) {
    Check({Modal::Chooser, false});
}
TEST_F(ModalStacking, TheFolderChooserIsAboveTheLogWindowAndAnAlwaysOnTopMainWindow) {
    Check({Modal::Chooser, true});
}
TEST_F(ModalStacking, AMessageBoxIsAboveTheLogWindow) {
    Check({Modal::MessageBox, false});
}
TEST_F(ModalStacking, AMessageBoxIsAboveTheLogWindowAndAnAlwaysOnTopMainWindow) {
    Check({Modal::MessageBox, true});
}

// openbox offers to minimize a dialog whatever its hints say, and takes the main window with it;
// the program would look hung, its log window blocked by a window that cannot be seen. The
// dialog comes back at once, the main window with it, and the dialog above it. Its hints are
// a transient dialog's, with no minimize among its functions, for a window manager that heeds
// them.
void ModalStacking::CheckMinimized(Modal modal) {
    SCOPED_TRACE(Name({modal, false}));
    Start(false, modal == Modal::MessageBox ? tmp / "missing" : tmp / "proj");
    OpenLog();
    const unsigned long dialog = OpenModal(modal);
    ASSERT_NE(dialog, 0u) << "the modal window did not come";
    const std::string id = std::to_string(dialog);
    const std::string hints =
        wm::Run("xprop -id " + id + " WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE _MOTIF_WM_HINTS");
    EXPECT_NE(hints.find("window id # 0x"), std::string::npos) << hints;
    EXPECT_NE(hints.find("= _NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << hints;
    // flags, functions, ...: the functions given, minimize (8) not among them.
    const auto motif = hints.find("_MOTIF_WM_HINTS) = ");
    ASSERT_NE(motif, std::string::npos) << hints;
    char* end = nullptr;
    const unsigned long flags = std::strtoul(hints.c_str() + motif + 19, &end, 16);
    const unsigned long functions = std::strtoul(end + 1, nullptr, 16);
    EXPECT_TRUE((flags & 1) != 0 && (functions & 1) == 0 && (functions & 8) == 0) << hints;

    wm::Run("xdotool windowminimize " + id);
    EXPECT_TRUE(wm::WaitFor(
        [&] {
            return !desktop->Minimized(dialog) && !desktop->Minimized(main) &&
                   desktop->OnTop(dialog);
        },
        5s))
        << "main: " << desktop->StateOf(main) << "dialog: " << desktop->StateOf(dialog)
        << Described();
}

TEST_F(ModalStacking, AMinimizedAboutComesBackAboveTheMainWindow) {
    CheckMinimized(Modal::About);
}
TEST_F(ModalStacking, AMinimizedSettingsComesBackAboveTheMainWindow) {
    CheckMinimized(Modal::Settings);
}
TEST_F(ModalStacking, AMinimizedMessageBoxComesBackAboveTheMainWindow) {
    CheckMinimized(Modal::MessageBox);
}
