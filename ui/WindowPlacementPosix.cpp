#include "WindowPlacement.h"

#include <QWidget>

QRect OuterGeometry(const QWidget& window) {
    return window.frameGeometry();
}

void PlaceOuter(QWidget& window, QPoint topLeft) {
    // A window not shown yet: the position of its frame-to-be, as the window manager places it.
    window.move(topLeft);
}
