#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>
#include <memory>

class QComboBox;
class QListView;

// The accessible interface of a one-column list: a list whose children are its rows. For a tick
// list (`choiceOf` null) each row is a check box with a toggle action that ticks and unticks it
// as Space does, through the model; for the list of a drop-down list (`choiceOf`, the drop-down
// list it belongs to) each row is a list item whose press and toggle actions make it the value.
// Focus entering the list is announced on its current row. The rows' interfaces are made on demand
// and live as long as this one, or until the model's rows change.
class ItemListAccessible : public QAccessibleWidget {
public:
    ItemListAccessible(QListView* view, QComboBox* choiceOf);
    ~ItemListAccessible() override;

    int childCount() const override;
    // The row's interface; null for an index that is no row.
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The current row while the list has the focus.
    QAccessibleInterface* focusChild() const override;

private:
    QListView* View() const;
    void ForgetRows();
    // Lands the focus entering the list on its current row (the first when there is none) and
    // tells assistive technology that the row has it.
    void FocusEntered();
    // Tells assistive technology that a row's tick changed, however it changed.
    void AnnounceTicks(int first, int last);

    QPointer<QComboBox> choiceOf;
    mutable std::map<int, QAccessible::Id> rows;
    // The context of the connections to the model and the focus watch on the view, which end
    // with this interface.
    std::unique_ptr<QObject> watcher;
};
