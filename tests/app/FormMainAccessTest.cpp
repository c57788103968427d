// The program's windows as assistive technology and the keyboard reach them: through Qt's
// accessibility interfaces, as a screen reader's bridge asks them.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "AppWindows.h"
#include "CLog.h"
#include "Confine.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "IniValue.h"
#include "InputGate.h"
#include "TempTree.h"
#include "WaitFor.h"

using namespace testtree;

namespace {

class FormMainAccess : public testing::Test {
protected:
    void SetUp() override {
        SandboxIn(tmp.path());
        mkdirp(tmp / "bin");
        windows = std::make_unique<AppWindows>(tmp / "bin/quarnel-clean");
    }
    void TearDown() override {
        windows.reset();
        CLog::Destroy();
    }

    QListWidget* List(const char* name) { return frmMain->findChild<QListWidget*>(name); }
    static QAccessibleInterface* Accessible(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }

    TempDir tmp;
    std::unique_ptr<AppWindows> windows;
};

} // namespace

// Every item is a check box that says whether it is ticked, ticked or not, and its toggle action
// ticks and unticks it the way Space does: the mask and the stored settings follow, and the
// row's selection stays.
TEST_F(FormMainAccess, TickListItemsAreCheckBoxesWhoseToggleActionTicksAsSpaceDoes) {
    frmMain->show();
    frmMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    struct Case {
        const char* list;
        std::vector<int> toggled; // by the action, in this order
        const char* key;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"chboxFiles", {0, 2, 10, 5, 5}, "FilesToDelete", "1029"}, // 5 ticked, then unticked
        {"chboxDirectories", {1}, "DirsToDelete", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        QListWidget* list = List(c.list);
        ASSERT_NE(list, nullptr);
        QAccessibleInterface* accessible = Accessible(list);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::List);
        ASSERT_EQ(accessible->childCount(), list->count());
        for (int i = 0; i < list->count(); ++i) {
            QAccessibleInterface* item = accessible->child(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item, accessible->child(i)); // one interface a row, asked again
            EXPECT_EQ(accessible->indexOfChild(item), i);
            EXPECT_EQ(item->parent(), accessible);
            EXPECT_EQ(item->text(QAccessible::Name), list->item(i)->text());
            EXPECT_EQ(item->role(), QAccessible::CheckBox);
            EXPECT_TRUE(item->state().checkable);
            EXPECT_FALSE(item->state().checked);
            ASSERT_NE(item->actionInterface(), nullptr);
            EXPECT_EQ(item->actionInterface()->actionNames(),
                      QStringList{QAccessibleActionInterface::toggleAction()});
        }
        for (const int row : c.toggled) {
            QAccessibleInterface* item = accessible->child(row);
            const bool before = list->item(row)->checkState() == Qt::Checked;
            item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            EXPECT_EQ(list->item(row)->checkState() == Qt::Checked, !before) << row;
            EXPECT_EQ(item->state().checked, !before) << row;
            EXPECT_TRUE(item->state().checkable) << row;
            EXPECT_FALSE(list->item(row)->isSelected()) << row;
        }
        // Space ticks the same items, which the action unticks again. The row that Space acts
        // on is the one in focus.
        list->setFocus();
        for (const int row : c.toggled) {
            list->setCurrentRow(row);
            EXPECT_EQ(accessible->focusChild(), accessible->child(row));
            EXPECT_TRUE(accessible->child(row)->state().focused);
            QTest::keyClick(list, Qt::Key_Space);
            accessible->child(row)->actionInterface()->doAction(
                QAccessibleActionInterface::toggleAction());
        }
    }
    frmMain->close();
    const std::string ini = readFile(tmp / "bin/quarnel-clean.ini");
    for (const Case& c : cases) {
        EXPECT_EQ(IniValue(ini, c.key), c.stored) << c.key;
    }
}

// The directory field takes no text from a key pressed with Alt: the menus have no access keys,
// so Alt+V is a miss, not a "v" (that would also enable the clean button in an empty field).
TEST_F(FormMainAccess, AKeyWithAltHeldTypesNothingIntoTheDirectoryField) {
    frmMain->show();
    auto* edit = frmMain->findChild<QLineEdit*>("edProjectDir");
    auto* clean = frmMain->findChild<QPushButton*>("btnClean");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
        QTest::keyClick(edit, Qt::Key_V, modifiers);
        EXPECT_EQ(edit->text(), "");
        EXPECT_FALSE(clean->isEnabled());
    }
    QTest::keyClick(edit, Qt::Key_V);
    EXPECT_EQ(edit->text(), "v");
    EXPECT_TRUE(clean->isEnabled());
}

// The log window is a window to a screen reader, its list has a name, and the panels of the
// three windows that have them are panels, not frames (which a screen reader takes for windows).
TEST_F(FormMainAccess, WindowsAreWindowsListsAreNamedAndPanelsArePanels) {
    QAccessibleInterface* log = Accessible(frmLog);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->role(), QAccessible::Window);
    EXPECT_EQ(log->text(QAccessible::Name), "Log");
    QAccessibleInterface* lines = Accessible(frmLog->findChild<QListView*>("ListView"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->text(QAccessible::Name), "Log lines");
    for (QWidget* window : std::initializer_list<QWidget*>{frmLog, frmSettings, frmAbout}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const auto panels = window->findChildren<QFrame*>(QRegularExpression("^(pnl|Panel)"));
        ASSERT_FALSE(panels.isEmpty());
        for (QFrame* panel : panels) {
            EXPECT_EQ(Accessible(panel)->role(), QAccessible::Grouping);
        }
    }
    EXPECT_EQ(Accessible(frmMain)->role(), QAccessible::Window);
    EXPECT_EQ(Accessible(frmMain->findChild<QMenu*>("miView"))->role(), QAccessible::PopupMenu);
    EXPECT_EQ(Accessible(frmSettings)->role(), QAccessible::Dialog);
}

// What is only read offers nothing to do, and a picture has a name: the log window's lines are
// list items with no toggle (Qt's would select the line), the About window's picture and a
// message box's icon are named.
TEST_F(FormMainAccess, ReadOnlyLinesOfferNoActionAndPicturesHaveNames) {
    frmLog->show();
    TfrmLog::OnLog(frmLog, "one line");
    TfrmLog::OnLog(frmLog, "another line");
    frmLog->tmrUpdateTimer();
    QAccessibleInterface* lines = Accessible(frmLog->findChild<QListView*>("ListView"));
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->childCount(), 2);
    for (int i = 0; i < lines->childCount(); ++i) {
        QAccessibleInterface* line = lines->child(i);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->role(), QAccessible::ListItem);
        EXPECT_FALSE(line->state().checkable);
        const QAccessibleActionInterface* actions = line->actionInterface();
        EXPECT_TRUE(actions == nullptr || actions->actionNames().isEmpty())
            << actions->actionNames().join(',').toStdString();
    }
    EXPECT_EQ(lines->child(1)->text(QAccessible::Name).toStdString(), "another line");

    QAccessibleInterface* picture = Accessible(frmAbout->findChild<QLabel*>("ProgramIcon"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->text(QAccessible::Name).toStdString(), "Program picture");

    for (const auto& [icon, name] : std::vector<std::pair<QMessageBox::Icon, QString>>{
             {QMessageBox::Warning, "Warning"},
             {QMessageBox::Critical, "Error"},
             {QMessageBox::Information, "Information"},
             {QMessageBox::Question, "Question"}}) {
        QMessageBox box(icon, "Title", "Text", QMessageBox::Ok, frmMain);
        box.show();
        auto* label = box.findChild<QLabel*>("qt_msgboxex_icon_label");
        ASSERT_NE(label, nullptr);
        QAccessibleInterface* iconAccessible = Accessible(label);
        ASSERT_NE(iconAccessible, nullptr);
        EXPECT_EQ(iconAccessible->role(), QAccessible::Graphic);
        EXPECT_EQ(iconAccessible->text(QAccessible::Name).toStdString(), name.toStdString());
        box.close();
    }
}

// A control is reached by assistive technology only where a click would: behind a modal window
// and while a walk holds the gate, a button, a tick, the directory field and a menu item offer no
// action, take no text and say they are disabled; once the gate opens they act again.
TEST_F(FormMainAccess, BehindAModalWindowAndDuringAWalkControlsOfferNothing) {
    frmMain->show();
    QListWidget* files = List("chboxFiles");
    auto* clean = frmMain->findChild<QPushButton*>("btnClean");
    auto* field = frmMain->findChild<QLineEdit*>("edProjectDir");
    field->setText(QString::fromStdString(tmp.path()));
    QAccessibleInterface* button = Accessible(clean);
    QAccessibleInterface* tick = Accessible(files)->child(0);
    QAccessibleInterface* edit = Accessible(field);
    QAccessibleInterface* bar = Accessible(frmMain->menuBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->childCount(), 0);
    QAccessibleInterface* menu = bar->child(0);
    const auto offers = [](QAccessibleInterface* object) {
        const QAccessibleActionInterface* actions = object->actionInterface();
        return actions != nullptr && !actions->actionNames().isEmpty();
    };
    const auto usable = [&] {
        return offers(button) && offers(tick) && offers(menu) && !button->state().disabled &&
               !tick->state().disabled && !edit->state().disabled && !menu->state().disabled;
    };
    ASSERT_TRUE(usable());
    ASSERT_FALSE(frmMain->windowState().testFlag(Qt::WindowMinimized));

    const auto triesEverything = [&] {
        EXPECT_FALSE(offers(button));
        EXPECT_FALSE(offers(tick));
        EXPECT_FALSE(offers(menu));
        EXPECT_TRUE(button->state().disabled);
        EXPECT_TRUE(tick->state().disabled);
        EXPECT_TRUE(edit->state().disabled);
        EXPECT_TRUE(menu->state().disabled);
        tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(files->item(0)->checkState(), Qt::Unchecked);
        edit->editableTextInterface()->replaceText(0, -1, "/");
        edit->setText(QAccessible::Value, "/");
        EXPECT_EQ(field->text(), QString::fromStdString(tmp.path()));
        // The window itself is still a window, not a disabled control.
        EXPECT_FALSE(Accessible(frmMain)->state().disabled);
    };

    {
        SCOPED_TRACE("behind a modal window");
        QDialog modal(frmMain);
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        ASSERT_TRUE(testtree::WaitFor([&] { return !usable(); }, std::chrono::seconds(5)));
        triesEverything();
        // The modal window's own controls are reached.
        EXPECT_FALSE(Accessible(&modal)->state().disabled);
        modal.close();
        ASSERT_TRUE(testtree::WaitFor(usable, std::chrono::seconds(5)));
    }
    {
        SCOPED_TRACE("during a walk");
        const InputGate::Hold walk;
        triesEverything();
    }
    EXPECT_TRUE(usable());
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(files->item(0)->checkState(), Qt::Checked);
}
