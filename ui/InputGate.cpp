#include "InputGate.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {

int holds = 0;

// Tells assistive technology that the controls of `top` changed their enabled state.
void AnnounceEnabled(QWidget* top) {
    if (!QAccessible::isActive() || top == nullptr) {
        return;
    }
    QAccessible::State changed;
    changed.disabled = true;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (!widget->isWindow() && widget->isVisible()) {
            QAccessibleStateChangeEvent event(widget, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void AnnounceAll() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) {
            AnnounceEnabled(top);
        }
    }
}

// The windows that Qt reports blocked by a modal window: Qt sends each a WindowBlocked when a
// modal window comes up over it and a WindowUnblocked when the last one has gone.
class BlockedWindows : public QObject {
public:
    bool Blocked(const QWindow* window) const {
        return std::any_of(blocked.begin(), blocked.end(),
                           [window](const QPointer<QWindow>& w) { return w == window; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked) &&
            watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            std::erase_if(blocked, [window](const QPointer<QWindow>& w) {
                return w.isNull() || w == window;
            });
            if (type == QEvent::WindowBlocked) {
                blocked.emplace_back(window);
            }
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->windowHandle() == window) {
                    AnnounceEnabled(top);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<QPointer<QWindow>> blocked;
};

BlockedWindows* watcher = nullptr;

} // namespace

namespace InputGate {

void Install() {
    if (watcher != nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    watcher = new BlockedWindows;
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
    QObject::connect(watcher, &QObject::destroyed, [] { watcher = nullptr; });
}

bool Admits(const QWidget* widget) {
    if (widget == nullptr || holds > 0) {
        return false;
    }
    const QWidget* top = widget->window();
    // A popup is never blocked itself; it acts for the window it belongs to.
    while (top->windowType() == Qt::Popup && top->parentWidget() != nullptr) {
        top = top->parentWidget()->window();
    }
    const QWindow* handle = top->windowHandle();
    return watcher == nullptr || handle == nullptr || !watcher->Blocked(handle);
}

Hold::Hold() {
    if (holds++ == 0) {
        AnnounceAll();
    }
}

Hold::~Hold() {
    if (--holds == 0) {
        AnnounceAll();
    }
}

} // namespace InputGate
