#include "ItemListAccessible.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "InputGate.h"

namespace {

// One row of the list. Holds its view by a guarded pointer: it outlives the view only until the
// list's interface, which the view's end takes with it, deletes it.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(QListView* view, QComboBox* choiceOf, int row)
        : view(view), choiceOf(choiceOf), row(row) {}

    bool isValid() const override { return view && Index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view ? view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return view ? QAccessible::queryAccessibleInterface(view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return Index().data(Qt::DisplayRole).toString();
        case QAccessible::Description:
            return Index().data(Qt::ToolTipRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!view) {
            return {};
        }
        const QRect local = view->visualRect(Index());
        return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    // A tick item is a check box: Qt 6.4's AT-SPI bridge passes `checked` on but never
    // `checkable`, so a screen reader would read an unticked list item as its text alone; a check
    // box it reads with its tick, ticked or not. The state says checkable all the same, for the
    // bridges that pass it on.
    QAccessible::Role role() const override {
        return Ticks() ? QAccessible::CheckBox : QAccessible::ListItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!view) {
            return state;
        }
        const QModelIndex index = Index();
        const Qt::ItemFlags flags = index.flags();
        if (!flags.testFlag(Qt::ItemIsEnabled) || !view->isEnabled() || !InputGate::Admits(view)) {
            state.disabled = true;
        }
        if (!view->isVisible() || !view->viewport()->rect().intersects(view->visualRect(index))) {
            state.invisible = true;
        }
        if (flags.testFlag(Qt::ItemIsSelectable)) {
            state.selectable = true;
            state.focusable = true;
        }
        if (view->selectionModel() != nullptr && view->selectionModel()->isSelected(index)) {
            state.selected = true;
        }
        if (view->hasFocus() && view->currentIndex() == index) {
            state.focused = true;
        }
        if (Ticks()) {
            state.checkable = true;
            state.checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        } else if (choiceOf && choiceOf->currentIndex() == row) {
            state.selected = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!InputGate::Admits(view)) {
            return {};
        }
        if (Ticks()) {
            return {toggleAction()};
        }
        if (choiceOf) {
            return {pressAction(), toggleAction()};
        }
        return {};
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return Ticks() && action == toggleAction() ? QStringList{QStringLiteral("Space")}
                                                   : QStringList{};
    }

    void doAction(const QString& action) override {
        if (!actionNames().contains(action) || !view || !view->isEnabled()) {
            return;
        }
        const QModelIndex index = Index();
        if (!index.flags().testFlag(Qt::ItemIsEnabled)) {
            return;
        }
        if (Ticks()) {
            // What the item delegate does on Space.
            const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            view->model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        } else {
            // What the drop-down list does when the user picks an entry of its popup.
            choiceOf->hidePopup();
            choiceOf->setCurrentIndex(row);
            emit choiceOf->activated(row);
            emit choiceOf->textActivated(choiceOf->itemText(row));
        }
    }

private:
    QModelIndex Index() const {
        if (!view || view->model() == nullptr) {
            return {};
        }
        return view->model()->index(row, view->modelColumn(), view->rootIndex());
    }
    bool Ticks() const { return !choiceOf && Index().flags().testFlag(Qt::ItemIsUserCheckable); }

    QPointer<QListView> view;
    QPointer<QComboBox> choiceOf;
    int row;
};

// Calls `focused` whenever the watched widget takes the focus.
class FocusWatcher : public QObject {
public:
    explicit FocusWatcher(std::function<void()> focused) : focused(std::move(focused)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            focused();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> focused;
};

} // namespace

ItemListAccessible::ItemListAccessible(QListView* view, QComboBox* choiceOf)
    : QAccessibleWidget(view, QAccessible::List), choiceOf(choiceOf),
      watcher(std::make_unique<FocusWatcher>([this] { FocusEntered(); })) {
    view->installEventFilter(watcher.get());
    QAbstractItemModel* model = view->model();
    if (model == nullptr) {
        return;
    }
    const auto forget = [this] { ForgetRows(); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::modelReset, watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, watcher.get(), forget);
    QObject::connect(model, &QAbstractItemModel::dataChanged, watcher.get(),
                     [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                            const QList<int>& roles) {
                         if (roles.isEmpty() || roles.contains(Qt::CheckStateRole)) {
                             AnnounceTicks(topLeft.row(), bottomRight.row());
                         }
                     });
}

ItemListAccessible::~ItemListAccessible() {
    watcher.reset();
    ForgetRows();
}

QListView* ItemListAccessible::View() const {
    return static_cast<QListView*>(widget());
}

int ItemListAccessible::childCount() const {
    const QListView* view = View();
    return view != nullptr && view->model() != nullptr ? view->model()->rowCount(view->rootIndex())
                                                       : 0;
}

QAccessibleInterface* ItemListAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    const auto known = rows.find(index);
    if (known != rows.end()) {
        return QAccessible::accessibleInterface(known->second);
    }
    auto* row = new RowAccessible(View(), choiceOf, index);
    rows[index] = QAccessible::registerAccessibleInterface(row);
    return row;
}

int ItemListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (const auto& [index, id] : rows) {
        if (QAccessible::accessibleInterface(id) == child) {
            return index;
        }
    }
    return -1;
}

QAccessibleInterface* ItemListAccessible::childAt(int x, int y) const {
    const QListView* view = View();
    if (view == nullptr) {
        return nullptr;
    }
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ItemListAccessible::focusChild() const {
    const QListView* view = View();
    if (view == nullptr || !view->hasFocus() || !view->currentIndex().isValid()) {
        return nullptr;
    }
    return child(view->currentIndex().row());
}

void ItemListAccessible::ForgetRows() {
    for (const auto& [index, id] : rows) {
        QAccessible::deleteAccessibleInterface(id);
    }
    rows.clear();
}

void ItemListAccessible::FocusEntered() {
    // After the list's own focus event, which Qt sends once the focus has moved: then a screen
    // reader goes on to the row and reads its name and tick.
    QTimer::singleShot(0, watcher.get(), [this] {
        QListView* view = View();
        if (view == nullptr || !view->hasFocus() || view->model() == nullptr) {
            return;
        }
        if (!view->currentIndex().isValid()) {
            const QModelIndex first =
                view->model()->index(0, view->modelColumn(), view->rootIndex());
            if (!first.isValid() || view->selectionModel() == nullptr) {
                return;
            }
            view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        }
        if (QAccessible::isActive()) {
            if (QAccessibleInterface* row = child(view->currentIndex().row())) {
                QAccessibleEvent event(row, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
        }
    });
}

void ItemListAccessible::AnnounceTicks(int first, int last) {
    if (!QAccessible::isActive() || choiceOf) {
        return;
    }
    for (int index = first; index <= last; ++index) {
        if (QAccessibleInterface* row = child(index)) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(row, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}
