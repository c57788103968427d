#include "MessageBoxOnScreen.h"

#ifdef _WIN32
#include <windows.h>

#include <dwmapi.h>
#endif

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <algorithm>

QRect MovedInside(const QRect& frame, const QRect& available) {
    QRect moved = frame;
    // Right and bottom first, so that the left and top edges win where the frame is too big.
    moved.moveLeft(std::min(moved.left(), available.right() - moved.width() + 1));
    moved.moveTop(std::min(moved.top(), available.bottom() - moved.height() + 1));
    moved.moveLeft(std::max(moved.left(), available.left()));
    moved.moveTop(std::max(moved.top(), available.top()));
    return moved;
}

namespace {

// The window's frame as the user sees it, in Qt's coordinates. On Qt's Windows platform that is
// the system's: Qt leaves out of its frame geometry the invisible borders that the system's
// sizing frames have from Windows 10 on, which other systems (Wine) draw as part of the frame.
QRect ShownFrame(QWidget& window) {
#ifdef _WIN32
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        const auto hwnd = reinterpret_cast<HWND>(window.winId());
        RECT r{};
        // The compositor's bounds leave the invisible borders out; without it the window
        // rectangle is all that shows.
        if (FAILED(DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r)) &&
            !GetWindowRect(hwnd, &r)) {
            return window.frameGeometry();
        }
        const qreal ratio = window.devicePixelRatioF();
        return QRect(QPoint(qRound(r.left / ratio), qRound(r.top / ratio)),
                     QPoint(qRound(r.right / ratio) - 1, qRound(r.bottom / ratio) - 1));
    }
#endif
    return window.frameGeometry();
}

// Moves `box` fully onto the screen it is on, if it is not.
void MoveOnScreen(QWidget& box) {
    const QRect frame = ShownFrame(box);
    const QScreen* screen = box.screen();
    if (const QScreen* under = QGuiApplication::screenAt(frame.center())) {
        screen = under;
    }
    if (screen != nullptr) {
        const QRect inside = MovedInside(frame, screen->availableGeometry());
        if (inside != frame) {
            box.move(box.pos() + (inside.topLeft() - frame.topLeft()));
        }
    }
}

} // namespace

bool MessageBoxOnScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || event->spontaneous()) {
        return false;
    }
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && box->isWindow()) {
        // A box takes its final size and Qt places it over its parent's centre as its show
        // completes, which can put its frame past the screen's edge where the parent is near
        // one: it is brought inside once the loop turns, before the user can act on it.
        QTimer::singleShot(0, box, [box] { MoveOnScreen(*box); });
    }
    return false;
}
