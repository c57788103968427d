#pragma once

#include <QFrame>

// A panel of a form: a frame that groups controls. Assistive technology is told it is a panel
// (grouping), not a frame, which screen readers take for a window (see AccessibleInterfaces.h).
class Panel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
};
