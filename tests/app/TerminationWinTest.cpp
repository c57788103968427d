// How the program is asked to end on Windows, in the process itself: a console control event
// (from the console control handler's own thread), and log-off through the session manager.
#include <windows.h>

#include <QTest>
#include <QWidget>
#include <private/qguiapplication_p.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "FreshProcess.h"

namespace {

// Counts the close events it accepts, as the main window stores its settings in its own.
class CountingWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

Application& App() {
    return *qobject_cast<Application*>(QCoreApplication::instance());
}

} // namespace

// The handler is installed once per process and the request stays: each test in a process of
// its own.
TEST(TerminationWin, AConsoleControlEventClosesTheWindowAsTheUserWouldOnceTheLoopRuns) {
    if (testtree::RanInAFreshProcess()) {
        return;
    }
    CountingWindow window;
    window.show();
    App().CloseOnTerminationSignals(&window);
    ASSERT_FALSE(Application::TerminationRequested());

    // What the system does for Ctrl+Break: the handler runs on a thread of its own. Under
    // CTest the process may have no console yet.
    if (GetConsoleWindow() == nullptr) {
        AllocConsole();
    }
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
        GTEST_SKIP() << "no console control event can be raised here (error " << GetLastError()
                     << ")";
    }
    // At once, for a walk that blocks the loop, ...
    ASSERT_TRUE(QTest::qWaitFor([] { return Application::TerminationRequested(); }, 5000));
    // ... and the window closes through its close event when the loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(window.closes, 1);
    EXPECT_TRUE(Application::TerminationRequested()); // it stays
}

TEST(TerminationWin, LogOffRequestsTheEndAndClosesTheWindowAsTheUserWould) {
    if (testtree::RanInAFreshProcess()) {
        return;
    }
    CountingWindow window;
    window.show();
    App().CloseOnTerminationSignals(&window);
    ASSERT_FALSE(Application::TerminationRequested());

    // What Qt's Windows platform does on WM_QUERYENDSESSION. The request is what a running
    // clean stops at (the walk's tests show that); the window closes through its close event.
    QGuiApplicationPrivate::instance()->commitData();
    EXPECT_TRUE(Application::TerminationRequested());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closes, 1);
}
