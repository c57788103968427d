#include "AccessibleInterfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>

#include "GatedAccessible.h"
#include "InputGate.h"
#include "ItemListAccessible.h"
#include "LinkLabel.h"
#include "Panel.h"

namespace {

constexpr const char* kReadOnlyLines = "qcReadOnlyLines";

class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && Label()->accessibleName().isEmpty()) {
            return Label()->text();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            Label()->Activate();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    LinkLabel* Label() const { return static_cast<LinkLabel*>(widget()); }
};

// The icon of a message box: a picture named after its kind, as a screen reader reads it before
// the text (Qt gives it no name).
class MessageIconAccessible : public QAccessibleWidget {
public:
    explicit MessageIconAccessible(QWidget* label)
        : QAccessibleWidget(label, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) {
            return QAccessibleWidget::text(t);
        }
        const auto* box = qobject_cast<const QMessageBox*>(widget()->parentWidget());
        switch (box != nullptr ? box->icon() : QMessageBox::NoIcon) {
        case QMessageBox::Information:
            return QStringLiteral("Information");
        case QMessageBox::Warning:
            return QStringLiteral("Warning");
        case QMessageBox::Critical:
            return QStringLiteral("Error");
        case QMessageBox::Question:
            return QStringLiteral("Question");
        case QMessageBox::NoIcon:
            break;
        }
        return {};
    }
};

// The drop-down list that a list view belongs to as its popup list, if any.
QComboBox* ComboOf(const QWidget* view) {
    for (QObject* up = view->parent(); up != nullptr; up = up->parent()) {
        if (auto* combo = qobject_cast<QComboBox*>(up)) {
            return combo->view() == view ? combo : nullptr;
        }
    }
    return nullptr;
}

// The program's own interface for `widget` asked as class `key`, or null for Qt's.
QAccessibleInterface* OwnInterface(const QString& key, QWidget* widget) {
    const QLatin1String own(widget->metaObject()->className());
    if (key == QLatin1String("QListWidget")) {
        return new ItemListAccessible(static_cast<QListWidget*>(widget), nullptr);
    }
    // Qt's class of a drop-down list's popup list.
    if (key == QLatin1String("QComboBoxListView")) {
        if (QComboBox* combo = ComboOf(widget)) {
            return new ItemListAccessible(static_cast<QListView*>(widget), combo);
        }
        return nullptr;
    }
    if (key == QLatin1String("LinkLabel")) {
        return new LinkAccessible(static_cast<LinkLabel*>(widget));
    }
    if (key == QLatin1String("QListView") && widget->property(kReadOnlyLines).toBool()) {
        return new ItemListAccessible(static_cast<QListView*>(widget), nullptr);
    }
    // Qt's name for a message box's icon label.
    if (key == QLatin1String("QLabel") &&
        widget->objectName() == QLatin1String("qt_msgboxex_icon_label") &&
        qobject_cast<QMessageBox*>(widget->parentWidget()) != nullptr) {
        return new MessageIconAccessible(widget);
    }
    if (key == QLatin1String("Panel")) {
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    }
    // A form of the program's own built on QWidget, a normal top-level window (not a popup such
    // as a menu): Qt would call it a client area.
    if (key == own && widget->windowType() == Qt::Window &&
        widget->metaObject()->superClass() == &QWidget::staticMetaObject) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

// The widget whose interface is being made now, to be put behind the gate.
QObject* making = nullptr;

// Asked for each class of `object` from its own up to QObject, before Qt's interface for that
// class: a key names the class asked for. At the first ask (the object's own class) the whole
// interface is made, the program's or Qt's, and put behind the input gate.
QAccessibleInterface* Factory(const QString& key, QObject* object) {
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (object == making) {
        return OwnInterface(key, widget);
    }
    if (key != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    QObject* const outer = making;
    making = object;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    making = outer;
    return inner != nullptr ? new GatedAccessible(inner) : nullptr;
}

} // namespace

void MarkReadOnlyLines(QListView* view) {
    view->setProperty(kReadOnlyLines, true);
    // Setting its accessible name, as the form's setup does, has made Qt's interface already.
    GatedAccessible::Forget(view);
}

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        InputGate::Install();
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}
