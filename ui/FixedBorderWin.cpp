#include "FixedBorder.h"

#include <windows.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace {

// Strips the sizing frame whenever Qt may have set the window's styles anew: when the native
// window is made, shown (a change of window flags re-shows it) or changes state.
class FixedBorderFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::WinIdChange ||
            type == QEvent::WindowStateChange) {
            Apply(static_cast<QWidget*>(watched));
        }
        return false;
    }

    static void Apply(QWidget* window) {
        // Only Qt's Windows platform has a native window whose styles are the system's.
        if (QGuiApplication::platformName() != QLatin1String("windows") ||
            !window->testAttribute(Qt::WA_WState_Created)) {
            return;
        }
        const auto hwnd = reinterpret_cast<HWND>(window->winId());
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        const LONG_PTR fixed = (style & ~static_cast<LONG_PTR>(WS_THICKFRAME)) | WS_MAXIMIZEBOX;
        if (fixed != style) {
            SetWindowLongPtrW(hwnd, GWL_STYLE, fixed);
            // The frame is thinner now: the system and Qt measure it again.
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                             SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        }
    }
};

} // namespace

void KeepBorderFixed(QWidget* window) {
    window->installEventFilter(new FixedBorderFilter(window));
    FixedBorderFilter::Apply(window);
}
