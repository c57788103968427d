#include "WalkKeepAlive.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <ctime>

#include "Termination.h"

namespace {
std::chrono::milliseconds interval{100};
std::clock_t tickCpu = 0;
} // namespace

WalkKeepAlive::WalkKeepAlive(QWidget* mainWindow)
    : mainWindow(mainWindow), next(std::chrono::steady_clock::now() + interval) {
    SetWalkRunning(true);
    QCoreApplication::instance()->installEventFilter(this);
}

WalkKeepAlive::~WalkKeepAlive() {
    QCoreApplication::instance()->removeEventFilter(this);
    SetWalkRunning(false);
}

void WalkKeepAlive::Look() {
    if (interval.count() == 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < next) {
        return;
    }
    const std::clock_t started = std::clock();
    // Not with ExcludeUserInputEvents: Qt counts the window manager's close request as input
    // then and holds it, with the keys and clicks, in a queue that it empties only at the next
    // event from the window system, which may come long after the walk. Input is dropped in
    // eventFilter instead.
    QCoreApplication::processEvents();
    tickCpu += std::clock() - started;
    next = std::chrono::steady_clock::now() + interval;
}

std::chrono::milliseconds WalkKeepAlive::Interval() {
    return interval;
}

void WalkKeepAlive::SetInterval(std::chrono::milliseconds value) {
    interval = value;
}

double WalkKeepAlive::CpuSeconds() {
    return static_cast<double>(tickCpu) / CLOCKS_PER_SEC;
}

bool WalkKeepAlive::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Close:
        // The window system's request reaches the native window first; a close that the
        // program itself asks for reaches the widget and is not one of these.
        if (watched->isWindowType()) {
            if (mainWindow != nullptr &&
                static_cast<QWindow*>(watched) == mainWindow->windowHandle()) {
                RequestTermination();
            }
            event->ignore();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::SockAct:
    case QEvent::SockClose:
        // Input that comes during the walk is not handled, then or later. A socket stays
        // ready, so its notification comes again once the walk has returned.
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
