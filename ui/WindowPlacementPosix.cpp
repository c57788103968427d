#include "WindowPlacement.h"

#include <QWidget>

QRect OuterGeometry(const QWidget& window) {
    return window.frameGeometry();
}

void PlaceOuter(QWidget& window, QPoint topLeft) {
    // The position of its frame, or of its frame-to-be for a window not shown yet, as the window
    // manager places it; a window already there is left alone.
    if (!window.isVisible() || window.frameGeometry().topLeft() != topLeft) {
        window.move(topLeft);
    }
}
