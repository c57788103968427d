/*
 * Restores a minimized window first, then stacks it on top and requests focus.
 */
#include "RaiseWindow.h"

#include <QWidget>

void RaiseWindow(QWidget* window) {
    if (window->isMinimized()) {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    window->raise();
    window->activateWindow();
}
