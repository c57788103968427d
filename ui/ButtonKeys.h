#pragma once

#include <QObject>

class QKeyEvent;

// Return and Enter press the push button that has the focus, under every style and platform
// theme, as Windows and GNOME users expect: by itself Qt does so only where the theme says (GTK's)
// or for a dialog's default buttons. Keys that reach no button keep their meaning, so a dialog
// without a default button still does nothing on Return elsewhere.
class ButtonKeys : public QObject {
    Q_OBJECT
public:
    // Watches every key press of the application from now on; once per application object, and
    // again for a new one. Forms call it when they are built.
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // Whether `key`, a press of Return or Enter, repeats the one before it: the key held down.
    bool RepeatsTheLastPress(const QKeyEvent& key);

    // The time of the last press or repeat of Return or Enter that reached a button.
    quint64 lastPressTime = 0;
    bool pressSeen = false;
};
