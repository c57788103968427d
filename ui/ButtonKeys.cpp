#include "ButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

void ButtonKeys::Install() {
    // The filter belongs to the application object: a new one (in the tests) gets a new filter.
    static QPointer<ButtonKeys> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || (installed && installed->parent() == app)) {
        return;
    }
    installed = new ButtonKeys(app);
    app->installEventFilter(installed);
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* button = qobject_cast<QPushButton*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only the button the key is for; the keypad's Enter carries the keypad modifier.
    if (button == nullptr || !button->hasFocus() || !button->isEnabled() ||
        (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    if (!RepeatsTheLastPress(*key)) {
        button->click();
    }
    return true;
}

bool ButtonKeys::RepeatsTheLastPress(const QKeyEvent& key) {
    // A key held down repeats within the system's repeat delay (at most a second on Windows, 660
    // ms by default on X) and then at its rate. Qt's Windows platform also marks as a repeat the
    // first press after one whose release it never saw (a dialog closed by that press, Enter
    // then goes to the window below it), which would leave the next Enter without effect: a
    // press marked so long after the last one is a press of its own.
    constexpr quint64 kLongestRepeatGap = 1100; // ms
    const bool repeat =
        key.isAutoRepeat() && pressSeen && key.timestamp() - lastPressTime <= kLongestRepeatGap;
    lastPressTime = key.timestamp();
    pressSeen = true;
    return repeat;
}
