#pragma once

#include <QLabel>

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

// A label that is a link: it takes the focus by Tab (and shows it), and a left click on it or
// Return or Enter while it has the focus activates it. Assistive technology sees a link whose
// name is the label's text and whose press action activates it (see AccessibleInterfaces.h).
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // Emits activated(), as a click does.
    void Activate();

signals:
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A release off the label cancels the click, as with a button.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
