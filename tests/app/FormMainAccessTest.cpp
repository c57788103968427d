// The program's windows as assistive technology and the keyboard reach them: through Qt's
// accessibility interfaces, as a screen reader's bridge asks them.
#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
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
#include "TempTree.h"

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
