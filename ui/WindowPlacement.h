#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// A top-level window's place as the system keeps it: its outer rectangle (frame included) in the
// device-independent pixels of the program, as the settings store it.
//
// Qt's frame geometry is right where the window system reports the frame (X11 through the
// window manager). On Qt's Windows platform Qt derives the frame from margins of its own, less
// the resizing borders that Windows 10 draws invisibly, as it reckons them; for a window whose
// style changed after it was made (KeepBorderFixed), or under Wine, whose extended frame bounds
// differ from Windows', that is off by a few pixels: a placement through it creeps from run to
// run. There the outer rectangle is the native window's (GetWindowRect), converted with the
// screen's scale factor.

// The window's outer rectangle.
QRect OuterGeometry(const QWidget& window);

// Puts the window's outer top-left corner at `topLeft`: for its show when it is hidden, at once
// when it is shown. Call it once the window's styles are final. On Qt's Windows platform this
// makes the native window (with the styles it keeps) to measure its frame.
void PlaceOuter(QWidget& window, QPoint topLeft);
