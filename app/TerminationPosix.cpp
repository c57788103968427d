#include "Termination.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>

namespace {
// Written by the signal handler, read by the event loop: the only async-signal-safe way in.
int signalPipe[2] = {-1, -1};
// Set by the signal handler, read by the walk, which keeps the event loop from closing anything
// while it runs.
volatile std::sig_atomic_t terminationRequested = 0;
// Owned by the application object.
QPointer<QSocketNotifier> signalNotifier;

void WakeLoop() {
    // The interrupted code may be about to read errno, which a failed write would change.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void OnTerminationSignal(int) {
    terminationRequested = 1;
    WakeLoop();
}
} // namespace

void InstallTerminationHandlers(QApplication* app, QWidget* window) {
    if (signalNotifier != nullptr ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QPointer<QWidget> target(window);
    QObject::connect(signalNotifier, &QSocketNotifier::activated, app, [target] {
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
    // Nothing the program calls by name waits (every open of a file it names is non-blocking),
    // so a restarted call returns soon and the loop then sees the request.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void RemoveTerminationHandlers() {}

bool TerminationRequested() {
    return terminationRequested != 0;
}

void RequestTermination() {
    terminationRequested = 1;
    if (signalNotifier != nullptr) {
        WakeLoop();
    }
}

void SetWalkRunning(bool running) {
    // A disabled notifier keeps its byte; enabled again, it fires at once.
    if (signalNotifier != nullptr) {
        signalNotifier->setEnabled(!running);
    }
}
