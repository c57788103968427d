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
    if (!key->isAutoRepeat()) {
        button->click();
    }
    return true;
}
