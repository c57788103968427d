// The stay-on-top log window against the modal windows under Qt's Windows platform, read from
// the system's own window list: a message box, the system's folder chooser and the shell's
// question during a recycle request each open above the log window, which is out of the
// topmost band (WS_EX_TOPMOST) while they are up and back in it after them. Real windows need a
// display: under Wine, tests/app/with-display.sh gives this program an X display of its own,
// and the program makes a Wine desktop of its own on it.
#include <windows.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application.h"
#include "FindFile.h"
#include "FormLog.h"
#include "OwnDesktopWin.h"
#include "Recycle.h"
#include "TestDeadline.h"
#include "WinTree.h"

using namespace wintree;

namespace {

// Whether this process could make a window of the system's: without a display Wine cannot.
bool windowsCanBeMade = false;

bool Topmost(HWND window) {
    return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Whether `upper` comes before `lower` in the system's list of top-level windows, top first.
bool Over(HWND upper, HWND lower) {
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper) {
            return true;
        }
        if (w == lower) {
            return false;
        }
    }
    return false;
}

// A visible dialog of the system's own (window class #32770) on this thread: the folder
// chooser, the shell's question.
HWND SystemDialog() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM out) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(w, name, 16);
            if (IsWindowVisible(w) && std::wstring(name) == L"#32770") {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// What a test saw while a modal window was up.
struct Seen {
    bool came = false;
    bool logTopmost = true;
    bool modalOverLog = false;
};

// Runs `act` once a dialog of the system's is up, from the modal loop that shows it: a thread
// timer of the system's, which every message loop of this thread serves, the shell's too.
std::function<void(HWND)> onSystemDialog;
void CALLBACK PollSystemDialog(HWND, UINT, UINT_PTR id, DWORD) {
    if (HWND dialog = SystemDialog(); dialog != nullptr && onSystemDialog) {
        KillTimer(nullptr, id);
        const auto act = std::move(onSystemDialog);
        onSystemDialog = nullptr;
        act(dialog);
    }
}
void WhenSystemDialog(std::function<void(HWND)> act) {
    onSystemDialog = std::move(act);
    SetTimer(nullptr, 0, 50, PollSystemDialog);
}

class ModalStackingWin : public testing::Test {
protected:
    void SetUp() override {
        if (!windowsCanBeMade) {
            GTEST_SKIP() << "no window of the system's can be made here: Wine needs an X display "
                            "(tests/app/with-display.sh gives it one)";
        }
        log = std::make_unique<TfrmLog>();
        log->show();
        log->raise();
        log->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(log.get()));
        logWindow = reinterpret_cast<HWND>(log->winId());
        ASSERT_TRUE(Topmost(logWindow));
    }

    // What a modal window `modal` shows of the stacking now.
    Seen SeenWith(HWND modal) const {
        return Seen{true, Topmost(logWindow), Over(modal, logWindow)};
    }

    void ExpectedWhileUp(const Seen& seen) const {
        EXPECT_TRUE(seen.came) << "the modal window did not come";
        EXPECT_FALSE(seen.logTopmost) << "the log window stayed in the topmost band";
        EXPECT_TRUE(seen.modalOverLog) << "the modal window is below the log window";
        // Back once it has gone.
        EXPECT_TRUE(Topmost(logWindow));
        EXPECT_TRUE(log->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    std::unique_ptr<TfrmLog> log;
    HWND logWindow = nullptr;
};

} // namespace

TEST_F(ModalStackingWin, AMessageBoxOpensAboveTheLogWindow) {
    Seen seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = SeenWith(reinterpret_cast<HWND>(box->winId()));
            box->accept();
        }
    });
    poll.start();
    QMessageBox::warning(nullptr, QStringLiteral("Quarnel project cleaner"),
                         QStringLiteral("A question"));
    ExpectedWhileUp(seen);
}

TEST_F(ModalStackingWin, TheSystemsFolderChooserOpensAboveTheLogWindow) {
    Seen seen;
    WhenSystemDialog([&](HWND chooser) {
        seen = SeenWith(chooser);
        PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
    });
    const QString chosen =
        QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Project dir:"), QString(),
                                          QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    EXPECT_TRUE(chosen.isEmpty());
    ExpectedWhileUp(seen);
}

// With no bin to reach, the shell asks whether to delete for good; "No" keeps the directory.
TEST_F(ModalStackingWin, TheShellsQuestionOpensAboveTheLogWindowAndNoKeepsTheDirectory) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "a bin that cannot be reached is made here through Wine's XDG trash";
    }
    TempDir tmp;
    Touch(tmp / "CVS/Entries", "kept");
    // Wine finds the bin at a process's first request: this program makes no other.
    SetXdgDataHome(UnixPathOf(tmp.path()) + "/missing");
    // The bin takes only the entry that the enumeration delivered last: "." and ".." come first.
    TSearchRec rec;
    ASSERT_EQ(FindFirst(tmp.dir() + "*.*", faAnyFile, rec), 0);
    while (rec.Name != "CVS") {
        ASSERT_EQ(FindNext(rec), 0) << "no CVS in the listing";
    }
    Seen seen;
    WhenSystemDialog([&](HWND question) {
        seen = SeenWith(question);
        PostMessageW(question, WM_COMMAND, IDNO, 0);
    });
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "CVS"), ERROR_CANCELLED);
    EXPECT_EQ(ReadAll(tmp / "CVS/Entries"), "kept");
    ExpectedWhileUp(seen);
}

int main(int argc, char** argv) {
    if (RunningUnderWine() && !OnADesktopOfItsOwn()) {
        return RunOnADesktopOfItsOwn();
    }
    if (HWND probe = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                     nullptr, nullptr, nullptr)) {
        DestroyWindow(probe);
        windowsCanBeMade = true;
    }
    qputenv("QT_QPA_PLATFORM", windowsCanBeMade ? "windows" : "offscreen");
    Application app(argc, argv);
    app.Title = QStringLiteral("Quarnel project cleaner");
    testing::InitGoogleTest(&argc, argv);
    testtree::GiveEveryTestADeadline(std::chrono::seconds(120));
    return RUN_ALL_TESTS();
}
