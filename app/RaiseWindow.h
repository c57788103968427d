#pragma once

class QWidget;

// Brings `window` to the front and gives it the focus, restoring it when minimized (a maximized
// window stays maximized): what a later start of the program asks of the running one, on every
// platform (SingleInstance.h).
void RaiseWindow(QWidget* window);
