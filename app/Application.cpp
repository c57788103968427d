#include "Application.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "ProgramPicture.h"
#include "Screen.h"

namespace {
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
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows are laid out in pixels for these narrow fonts; Linux desktops rarely have them,
    // and a wider stand-in would cut the labels.
    for (const char* family : {"Tahoma", "MS Sans Serif"}) {
        QFont::insertSubstitutions(QString::fromLatin1(family),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    }
    // The window list and task bar show the program's own picture; on Wayland the desktop file
    // name is also the application's id, which finds the desktop entry. (On X the entry's
    // StartupWMClass names the window class, which is the command's name.)
    setWindowIcon(ProgramIcon());
    setDesktopFileName(QStringLiteral(QC_APP_ID));
    SetExceptionBox([](const std::exception* e) {
        if (auto* app = qobject_cast<Application*>(QCoreApplication::instance())) {
            app->ShowException(e);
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
    SetScreenSizeSource({});
    SetExceptionBox(nullptr);
}

void Application::ShowException(const std::exception* e) {
    const QString message = e != nullptr ? QString::fromLocal8Bit(e->what()) : QString();
    QMessageBox::critical(nullptr, Title, message);
}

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

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}
