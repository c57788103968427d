#pragma once

#include <QObject>
#include <QRect>

// The frame `frame` moved, by as little as it takes, to lie inside `available`; where it is
// wider or taller than `available`, its left or top edge is at that of `available`. Its size
// stays.
QRect MovedInside(const QRect& frame, const QRect& available);

// Keeps every message box of the program fully on the screen that it is on: when a box is shown,
// its frame is moved inside the available geometry of that screen (the screen less its panels).
// Install it as an event filter of the application object.
class MessageBoxOnScreen : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
