#include "Application.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <mutex>
#else
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <cerrno>

#include "DeferredIconStyle.h"
#include "ModalStacking.h"
#include "Screen.h"
#include "SystemModal.h"

namespace {
#ifdef _WIN32
// Set by the console control handler (a thread of the system's), by a WM_CLOSE waiting for the
// main window and at log-off; read by the walk, which blocks the event loop while it runs.
std::atomic<bool> terminationRequested{false};
// The window to close, and its application object, which the console control handler's thread
// asks to close it; null outside CloseOnTerminationSignals' reach.
QPointer<QWidget> terminationTarget;
std::mutex closerMutex;
Application* closer = nullptr;
// Set once the window has closed: the system ends the process as soon as the handler of a
// console close, log-off or shut-down event returns.
HANDLE windowClosed = nullptr;

// On the GUI thread: closes the window as the user would close it (it stores its settings) and
// ends every event loop, a modal dialog's included.
void CloseForTermination() {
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
#else
// Written by the signal handler, read by the event loop: the only async-signal-safe way in.
int signalPipe[2] = {-1, -1};
// Set by the signal handler, read by the walk, which blocks the event loop while it runs.
volatile std::sig_atomic_t terminationRequested = 0;

void OnTerminationSignal(int) {
    // The interrupted code may be about to read errno, which a failed write would change.
    const int savedErrno = errno;
    terminationRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}
#endif
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows are laid out in pixels for these narrow fonts; Linux desktops rarely have them,
    // and a wider stand-in would cut the labels.
    for (const char* family : {"Tahoma", "MS Sans Serif"}) {
        QFont::insertSubstitutions(QString::fromLatin1(family),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    }
    // The style the program would have, without reading icons that the start does not show.
    setStyle(new DeferredIconStyle(style()->name()));
    // On Wayland the desktop file name is also the application's id, which finds the desktop
    // entry. (On X the entry's StartupWMClass names the window class, which is the command's
    // name.) The window icon is AppWindows' to set.
    setDesktopFileName(QStringLiteral(QC_APP_ID));
    SetExceptionBox([](const std::exception* e) {
        if (auto* app = qobject_cast<Application*>(QCoreApplication::instance())) {
            app->ShowException(e);
        }
    });
    // A modal window, the system's questions included, is never hidden behind a window of the
    // program's that stays on top.
    auto* stacking = new ModalStacking(this);
    installEventFilter(stacking);
    SetSystemModalHandler([stacking](bool begins) {
        if (begins) {
            stacking->SystemModalBegins();
        } else {
            stacking->SystemModalEnds();
        }
    });
    SetScreenSizeSource([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return ScreenSize{};
        }
        const QSize size = screen->geometry().size();
        return ScreenSize{size.width(), size.height()};
    });
}

Application::~Application() {
#ifdef _WIN32
    {
        const std::lock_guard<std::mutex> lock(closerMutex);
        closer = nullptr;
    }
#endif
    SetSystemModalHandler({});
    SetScreenSizeSource({});
    SetExceptionBox(nullptr);
}

void Application::ShowException(const std::exception* e) {
    const QString message = e != nullptr ? QString::fromLocal8Bit(e->what()) : QString();
    QMessageBox::critical(nullptr, Title, message);
}

#ifdef _WIN32
void Application::CloseOnTerminationSignals(QWidget* window) {
    if (windowClosed != nullptr) {
        return;
    }
    windowClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    terminationTarget = window;
    {
        const std::lock_guard<std::mutex> lock(closerMutex);
        closer = this;
    }
    // A WM_CLOSE (taskkill without /F, say) closes the window through Qt's close event once the
    // loop runs; TerminationRequested() sees it waiting before that. Log-off asks through the
    // session manager.
    connect(this, &QGuiApplication::commitDataRequest, this, [] {
        terminationRequested = true;
        CloseForTermination();
    });
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Application::TerminationRequested() {
    // Only Qt's Windows platform gives the window a native handle.
    static const bool nativeWindows = QGuiApplication::platformName() == QLatin1String("windows");
    if (!terminationRequested && nativeWindows && terminationTarget) {
        // Only a WM_CLOSE posted to the main window's own queue, which is this thread's while it
        // walks; PM_QS_POSTMESSAGE keeps sent messages from being handled here, inside the walk.
        if (const WId id = terminationTarget->internalWinId()) {
            MSG message;
            if (PeekMessageW(&message, reinterpret_cast<HWND>(id), WM_CLOSE, WM_CLOSE,
                             PM_NOREMOVE | PM_QS_POSTMESSAGE)) {
                terminationRequested = true;
            }
        }
    }
    return terminationRequested;
}
#else
void Application::CloseOnTerminationSignals(QWidget* window) {
    if (signalNotifier != nullptr ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    QPointer<QWidget> target(window);
    connect(signalNotifier, &QSocketNotifier::activated, this, [target] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = read(signalPipe[0], &byte, 1);
        if (target) {
            target->close();
        }
        // A modal dialog (the folder chooser, say) runs a loop of its own, which would keep the
        // process alive after the main window has closed.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

bool Application::TerminationRequested() {
    return terminationRequested != 0;
}
#endif

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}
