#include "Termination.h"

#include <windows.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <future>
#include <mutex>

namespace {
// Set by the console control handler (a thread of the system's), by a WM_CLOSE waiting for the
// main window and at log-off; read by the walk, which keeps the event loop from closing anything
// while it runs.
std::atomic<bool> terminationRequested{false};
// The window to close, and its application object, which the console control handler's thread
// asks to close it; null outside InstallTerminationHandlers' reach.
QPointer<QWidget> terminationTarget;
std::mutex closerMutex;
QApplication* closer = nullptr;
// Set once the window has closed: the system ends the process as soon as the handler of a
// console close, log-off or shut-down event returns.
HANDLE windowClosed = nullptr;
// On the GUI thread only.
bool walkRunning = false;
bool closePending = false;

// On the GUI thread: closes the window as the user would close it (it stores its settings) and
// ends every event loop, a modal dialog's included; while a walk runs, once it has returned.
void CloseForTermination() {
    if (walkRunning) {
        closePending = true;
        return;
    }
    if (terminationTarget) {
        terminationTarget->close();
    }
    QCoreApplication::exit(0);
    SetEvent(windowClosed);
}

BOOL WINAPI OnConsoleControl(DWORD type) {
    terminationRequested = true;
    {
        const std::lock_guard<std::mutex> lock(closerMutex);
        if (closer == nullptr) {
            return FALSE; // the system's default: the process ends
        }
        QMetaObject::invokeMethod(closer, &CloseForTermination, Qt::QueuedConnection);
    }
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        // Within the system's grace of about five seconds, and not past a walk that the event
        // loop waits for: it stops after the entry in hand.
        WaitForSingleObject(windowClosed, 4000);
    }
    return TRUE;
}
} // namespace

void InstallTerminationHandlers(QApplication* app, QWidget* window) {
    if (windowClosed != nullptr) {
        return;
    }
    windowClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    terminationTarget = window;
    {
        const std::lock_guard<std::mutex> lock(closerMutex);
        closer = app;
    }
    // A WM_CLOSE (taskkill without /F, say) closes the window through Qt's close event once the
    // loop runs (during a walk, WalkKeepAlive turns it into a request). Log-off asks through the
    // session manager.
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [] {
        terminationRequested = true;
        CloseForTermination();
    });
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RemoveTerminationHandlers() {
    const std::lock_guard<std::mutex> lock(closerMutex);
    closer = nullptr;
}

bool TerminationRequested() {
    // A WM_CLOSE that comes while a walk runs reaches the window when the walk lets the loop
    // turn (WalkKeepAlive, about every 100 ms), which asks for the end (RequestTermination):
    // nothing is looked up in the message queue at every entry.
    return terminationRequested;
}

void RequestTermination() {
    terminationRequested = true;
    if (windowClosed != nullptr) {
        CloseForTermination();
    }
}

void SetWalkRunning(bool running) {
    walkRunning = running;
    if (!running && closePending) {
        closePending = false;
        if (closer != nullptr) {
            QMetaObject::invokeMethod(closer, &CloseForTermination, Qt::QueuedConnection);
        }
    }
}

std::future<bool> CallConsoleControlHandlerForTest(unsigned long type) {
    return std::async(std::launch::async, [type] { return OnConsoleControl(type) != FALSE; });
}
