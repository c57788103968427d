#include "GatedAccessible.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

#include "InputGate.h"

GatedAccessible::GatedAccessible(QAccessibleInterface* inner)
    : inner(QAccessible::uniqueId(inner)) {}

QAccessibleInterface* GatedAccessible::Gated(QAccessibleInterface* child) {
    if (child == nullptr || dynamic_cast<GatedAccessible*>(child) != nullptr) {
        return child;
    }
    // A widget's interface is gated as it is made; one without an object (a row of a list) is
    // gated by its list; the application's is not an action's way in.
    auto* object = qobject_cast<QAction*>(child->object());
    if (object == nullptr) {
        return child;
    }
    // The newest interface registered for the object is the one Qt finds for it.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(object);
    if (auto* gated = dynamic_cast<GatedAccessible*>(known)) {
        return gated;
    }
    auto* gated = new GatedAccessible(child);
    QAccessible::registerAccessibleInterface(gated);
    return gated;
}

void GatedAccessible::Forget(QObject* object) {
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(object);
    if (auto* gated = dynamic_cast<GatedAccessible*>(known)) {
        QAccessible::deleteAccessibleInterface(gated->inner);
    }
    if (known != nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    }
}

QAccessibleInterface* GatedAccessible::Inner() const {
    return QAccessible::accessibleInterface(inner);
}

bool GatedAccessible::Admitted() const {
    for (const QAccessibleInterface* up = Inner(); up != nullptr; up = up->parent()) {
        if (QObject* object = up->object(); object != nullptr && object->isWidgetType()) {
            return InputGate::Admits(static_cast<QWidget*>(object));
        }
    }
    return true;
}

bool GatedAccessible::isValid() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr && in->isValid();
}

QObject* GatedAccessible::object() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->object() : nullptr;
}

QWindow* GatedAccessible::window() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->window() : nullptr;
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
GatedAccessible::relations(QAccessible::Relation match) const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->relations(match)
                         : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>{};
}

QAccessibleInterface* GatedAccessible::focusChild() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? Gated(in->focusChild()) : nullptr;
}

QAccessibleInterface* GatedAccessible::childAt(int x, int y) const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? Gated(in->childAt(x, y)) : nullptr;
}

QAccessibleInterface* GatedAccessible::parent() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? Gated(in->parent()) : nullptr;
}

QAccessibleInterface* GatedAccessible::child(int index) const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? Gated(in->child(index)) : nullptr;
}

int GatedAccessible::childCount() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->childCount() : 0;
}

int GatedAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->indexOfChild(child) : -1;
}

QString GatedAccessible::text(QAccessible::Text t) const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->text(t) : QString();
}

void GatedAccessible::setText(QAccessible::Text t, const QString& text) {
    if (QAccessibleInterface* in = Inner(); in != nullptr && Admitted()) {
        in->setText(t, text);
    }
}

QRect GatedAccessible::rect() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->rect() : QRect();
}

QAccessible::Role GatedAccessible::role() const {
    const QAccessibleInterface* in = Inner();
    return in != nullptr ? in->role() : QAccessible::NoRole;
}

QAccessible::State GatedAccessible::state() const {
    const QAccessibleInterface* in = Inner();
    if (in == nullptr) {
        QAccessible::State gone;
        gone.invalid = true;
        return gone;
    }
    QAccessible::State state = in->state();
    // A window keeps its own state: a screen reader reads the blocked window as a window
    // behind a dialog, its controls as unavailable.
    const QObject* object = in->object();
    const bool isWindow = object != nullptr && object->isWidgetType() &&
                          static_cast<const QWidget*>(object)->isWindow();
    if (!isWindow && !Admitted()) {
        state.disabled = true;
        state.focusable = false;
    }
    return state;
}

QColor GatedAccessible::foregroundColor() const {
    QAccessibleInterface* in = Inner();
    return in != nullptr ? in->foregroundColor() : QColor();
}

QColor GatedAccessible::backgroundColor() const {
    QAccessibleInterface* in = Inner();
    return in != nullptr ? in->backgroundColor() : QColor();
}

void* GatedAccessible::interface_cast(QAccessible::InterfaceType type) {
    QAccessibleInterface* in = Inner();
    if (in == nullptr) {
        return nullptr;
    }
    void* own = in->interface_cast(type);
    if (own == nullptr) {
        return nullptr;
    }
    switch (type) {
    case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface*>(this);
    case QAccessible::EditableTextInterface:
        return static_cast<QAccessibleEditableTextInterface*>(this);
    case QAccessible::ValueInterface:
        return static_cast<QAccessibleValueInterface*>(this);
    default:
        return own;
    }
}

namespace {
QAccessibleActionInterface* ActionsOf(QAccessibleInterface* in) {
    return in != nullptr ? in->actionInterface() : nullptr;
}
} // namespace

QStringList GatedAccessible::actionNames() const {
    QAccessibleActionInterface* actions = ActionsOf(Inner());
    return actions != nullptr && Admitted() ? actions->actionNames() : QStringList{};
}

QString GatedAccessible::localizedActionName(const QString& name) const {
    QAccessibleActionInterface* actions = ActionsOf(Inner());
    return actions != nullptr ? actions->localizedActionName(name) : QString();
}

QString GatedAccessible::localizedActionDescription(const QString& name) const {
    QAccessibleActionInterface* actions = ActionsOf(Inner());
    return actions != nullptr ? actions->localizedActionDescription(name) : QString();
}

void GatedAccessible::doAction(const QString& name) {
    QAccessibleActionInterface* actions = ActionsOf(Inner());
    if (actions == nullptr || !Admitted()) {
        return;
    }
    QObject* target = object();
    if (target == nullptr || target->isWidgetType()) {
        actions->doAction(name);
        return;
    }
    // A menu item triggers its action at once, and a command that opens a modal window would
    // hold the request, and the screen reader waiting for its answer, until the window has
    // gone: the item acts once the request is answered, if the gate still admits it then.
    const QAccessible::Id self = QAccessible::uniqueId(this);
    QTimer::singleShot(0, target, [self, name] {
        auto* gated = dynamic_cast<GatedAccessible*>(QAccessible::accessibleInterface(self));
        if (gated == nullptr || !gated->Admitted()) {
            return;
        }
        if (QAccessibleActionInterface* later = ActionsOf(gated->Inner())) {
            later->doAction(name);
        }
    });
}

QStringList GatedAccessible::keyBindingsForAction(const QString& name) const {
    QAccessibleActionInterface* actions = ActionsOf(Inner());
    return actions != nullptr ? actions->keyBindingsForAction(name) : QStringList{};
}

namespace {
QAccessibleEditableTextInterface* EditOf(QAccessibleInterface* in) {
    return in != nullptr ? in->editableTextInterface() : nullptr;
}
QAccessibleValueInterface* ValueOf(QAccessibleInterface* in) {
    return in != nullptr ? in->valueInterface() : nullptr;
}
} // namespace

void GatedAccessible::deleteText(int startOffset, int endOffset) {
    if (QAccessibleEditableTextInterface* edit = EditOf(Inner()); edit != nullptr && Admitted()) {
        edit->deleteText(startOffset, endOffset);
    }
}

void GatedAccessible::insertText(int offset, const QString& text) {
    if (QAccessibleEditableTextInterface* edit = EditOf(Inner()); edit != nullptr && Admitted()) {
        edit->insertText(offset, text);
    }
}

void GatedAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (QAccessibleEditableTextInterface* edit = EditOf(Inner()); edit != nullptr && Admitted()) {
        edit->replaceText(startOffset, endOffset, text);
    }
}

QVariant GatedAccessible::currentValue() const {
    QAccessibleValueInterface* value = ValueOf(Inner());
    return value != nullptr ? value->currentValue() : QVariant();
}

void GatedAccessible::setCurrentValue(const QVariant& v) {
    if (QAccessibleValueInterface* value = ValueOf(Inner()); value != nullptr && Admitted()) {
        value->setCurrentValue(v);
    }
}

QVariant GatedAccessible::maximumValue() const {
    QAccessibleValueInterface* value = ValueOf(Inner());
    return value != nullptr ? value->maximumValue() : QVariant();
}

QVariant GatedAccessible::minimumValue() const {
    QAccessibleValueInterface* value = ValueOf(Inner());
    return value != nullptr ? value->minimumValue() : QVariant();
}

QVariant GatedAccessible::minimumStepSize() const {
    QAccessibleValueInterface* value = ValueOf(Inner());
    return value != nullptr ? value->minimumStepSize() : QVariant();
}
