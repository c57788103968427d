#include "WindowPlacement.h"

#include <windows.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

bool NativeWindows() {
    return QGuiApplication::platformName() == QLatin1String("windows");
}

int Scaled(int nativePixels, qreal scale) {
    return static_cast<int>(std::lround(nativePixels / scale));
}

} // namespace

QRect OuterGeometry(const QWidget& window) {
    if (!NativeWindows() || !window.testAttribute(Qt::WA_WState_Created)) {
        return window.frameGeometry();
    }
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    RECT outer{};
    POINT client{0, 0};
    if (GetWindowRect(hwnd, &outer) == 0 || ClientToScreen(hwnd, &client) == 0) {
        return window.frameGeometry();
    }
    // From the client area's place in Qt's pixels, which Qt keeps, less the frame measured
    // natively: at a fractional scale factor the same rounding each time, so that a placement
    // stored and placed again gives the same numbers.
    const qreal scale = window.screen() != nullptr ? window.screen()->devicePixelRatio() : 1.0;
    const QPoint frame(Scaled(client.x - outer.left, scale), Scaled(client.y - outer.top, scale));
    return {window.geometry().topLeft() - frame, QSize(Scaled(outer.right - outer.left, scale),
                                                       Scaled(outer.bottom - outer.top, scale))};
}

void PlaceOuter(QWidget& window, QPoint topLeft) {
    if (!NativeWindows()) {
        window.move(topLeft);
        return;
    }
    if (!window.isVisible()) {
        window.move(topLeft);
    }
    // Made now if need be, with the styles it keeps (its border included), so that its frame can
    // be measured. Qt keeps the client area at geometry()'s top-left (and puts it there when it
    // shows the window), with the outer corner a frame's width and a title's height above and
    // left of it, whatever margins Qt reckons: Qt's own move shifts the window by what that is
    // off, and Qt keeps its geometry in step.
    window.winId();
    const QPoint off = topLeft - OuterGeometry(window).topLeft();
    if (!off.isNull()) {
        window.move(window.pos() + off);
    }
}
