// A walk that keeps the windows alive, on Windows: the system's hung-window test, WM_PAINT and a
// WM_CLOSE while the user-interface thread walks (stood in for by a loop that only ticks).
#include <windows.h>

#include <QGuiApplication>
#include <QPaintEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Application.h"
#include "FreshProcess.h"
#include "WalkKeepAlive.h"

namespace {

class CountingWindow : public QWidget {
public:
    std::atomic<int> paints{0};
    int closes = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

Application& App() {
    return *qobject_cast<Application*>(QCoreApplication::instance());
}

// Looks for `length` as a walk does every so many entries, without ever returning to the loop.
void Walk(WalkKeepAlive& alive, std::chrono::milliseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
        alive.Look();
    }
}

} // namespace

// The system calls a window hung that has not asked for messages for five seconds: a walk of six
// seconds is past that. The questions come from another thread, as they do from the shell's.
TEST(WalkKeepAliveWin, DuringAWalkTheWindowIsNotHungRepaintsAndAWmCloseWaitsForItsEnd) {
    // Only Qt's Windows platform makes native windows that the system's messages reach; the
    // tests run offscreen, so the test runs again alone in a process of its own on it.
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        // Wine makes native windows only on an X display.
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr &&
            !qEnvironmentVariableIsSet("DISPLAY")) {
            GTEST_SKIP() << "Wine has no X display here (DISPLAY), and makes no native window "
                            "without one";
        }
        if (qEnvironmentVariableIsSet("QC_NATIVE_WINDOWS_RUN")) {
            GTEST_SKIP() << "Qt's Windows platform did not start here";
        }
        qputenv("QT_QPA_PLATFORM", "windows");
        qputenv("QC_NATIVE_WINDOWS_RUN", "1");
        testtree::RunAsThisTestInANewProcess(
            "WalkKeepAliveWin.DuringAWalkTheWindowIsNotHungRepaintsAndAWmCloseWaitsForItsEnd");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qunsetenv("QC_NATIVE_WINDOWS_RUN");
        return;
    }
    CountingWindow window;
    window.resize(200, 100);
    window.show();
    App().CloseOnTerminationSignals(&window);
    QCoreApplication::processEvents();
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    ASSERT_FALSE(Application::TerminationRequested());
    ASSERT_TRUE(IsWindow(hwnd)) << "no native window";

    std::atomic<int> paintsBefore{0};
    std::atomic<int> paintsAfter{0};
    std::atomic<bool> hung{true};
    std::atomic<bool> asked{false};
    std::atomic<bool> posted{false};
    std::atomic<bool> painted{false};
    std::atomic<bool> walking{false};
    std::thread shell([&] {
        using Clock = std::chrono::steady_clock;
        // Each wait is for its condition, asked every 10 ms, within a deadline.
        const auto until = [](const auto& done, Clock::time_point deadline) {
            while (!done() && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return done();
        };
        if (!until([&] { return walking.load(); }, Clock::now() + std::chrono::seconds(5))) {
            asked = true;
            return;
        }
        const auto walkStart = Clock::now();
        InvalidateRect(hwnd, nullptr, FALSE);
        // WM_PAINT handled: nothing of the window is left to paint, and it painted again.
        painted = until(
            [&] {
                return GetUpdateRect(hwnd, nullptr, FALSE) == FALSE &&
                       window.paints.load() > paintsBefore.load();
            },
            walkStart + std::chrono::seconds(3));
        paintsAfter = window.paints.load();
        // What the system's test asks is whether the window went five seconds without taking
        // messages: it means something only once the walk has run longer than that.
        std::this_thread::sleep_until(walkStart + std::chrono::milliseconds(5500));
        hung = IsHungAppWindow(hwnd) != FALSE;
        posted = PostMessageW(hwnd, WM_CLOSE, 0, 0) != FALSE;
        asked = true;
    });
    {
        // As the log window asks for a repaint when lines came.
        paintsBefore = window.paints.load();
        window.update();
        WalkKeepAlive alive(&window);
        walking = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!asked && std::chrono::steady_clock::now() < end) {
            Walk(alive, std::chrono::milliseconds(10));
        }
        // The WM_CLOSE is taken in at one of the keep-alive's next turns of the loop.
        const auto closeBy = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!Application::TerminationRequested() && std::chrono::steady_clock::now() < closeBy) {
            Walk(alive, std::chrono::milliseconds(10));
        }
        shell.join();
        EXPECT_FALSE(hung) << "the system took the walking window for hung";
        EXPECT_TRUE(posted);
        EXPECT_TRUE(painted) << "WM_PAINT was not handled during the walk";
        EXPECT_GT(paintsAfter.load(), paintsBefore.load()) << "no repaint during the walk";
        EXPECT_TRUE(Application::TerminationRequested());
        EXPECT_TRUE(window.isVisible()) << "closed inside the walk";
        EXPECT_EQ(window.closes, 0);
    }
    // The walk has returned: the window closes as the user would close it, once.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closes, 1);
}
