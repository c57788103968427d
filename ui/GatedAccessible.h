#pragma once

#include <QAccessible>
#include <QAccessibleInterface>

// The interface assistive technology sees of a widget of the program (or of a menu item, whose
// object is its action): the one Qt, or the program's own factory, made for it, behind the
// input gate (InputGate.h). Where the gate does not admit an action, the widget (not a window)
// says it is disabled, offers no action (so that a request for one is refused) and takes no
// text or value; otherwise it is the interface it wraps, except that a menu item acts once the
// request is answered (and only if the gate still admits it then). It finds the wrapped interface
// by its id, so that it outlives it harmlessly: both go with their object.
class GatedAccessible : public QAccessibleInterface,
                        public QAccessibleActionInterface,
                        public QAccessibleEditableTextInterface,
                        public QAccessibleValueInterface {
public:
    explicit GatedAccessible(QAccessibleInterface* inner);

    // `child` as assistive technology gets it: behind the gate when it stands for an action (a
    // menu item), registered once; as it is otherwise.
    static QAccessibleInterface* Gated(QAccessibleInterface* child);

    // Deletes the interfaces made so far for `object`, the wrapped one with this, so that the
    // next ask makes them anew.
    static void Forget(QObject* object);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QColor foregroundColor() const override;
    QColor backgroundColor() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    QString localizedActionName(const QString& name) const override;
    QString localizedActionDescription(const QString& name) const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    QAccessibleInterface* Inner() const;
    // Whether the gate admits an action on the widget this stands for (or the nearest above it).
    bool Admitted() const;

    QAccessible::Id inner;
};
