// The settings dialog, driven through its real widgets: mouse clicks on the tabs, the boxes and
// the buttons, picks in the list's popup, key presses, and the window system's close request.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

#include "FormSettings.h"

namespace {

// Every field set to something a fresh record or a default would not have, so that a field the
// dialog must not touch shows when it changes.
Settings distinctiveRecord() {
    Settings s;
    s.ProjectDir = "/home/user/proj\xe4kt dir";
    s.DirsToDelete = 0x80000003u;
    s.FilesToDelete = 0x000007ffu;
    s.AppPositionX = -20;
    s.AppPositionY = 41;
    s.AppHeight = 333;
    s.AppWidth = 444;
    s.Maximized = true;
    s.AlwaysOnTop = false;
    s.LogToFile = true;
    s.MaxUiLogLines = 1000;
    return s;
}

class SettingsDialog : public ::testing::Test {
protected:
    TfrmSettings dlg;
    Settings record = distinctiveRecord();

    QTabWidget* tabs = dlg.findChild<QTabWidget*>("pcGeneral");
    QWidget* generalTab = dlg.findChild<QWidget*>("TabSheet1");
    QWidget* loggingTab = dlg.findChild<QWidget*>("pcLogging");
    QCheckBox* alwaysOnTop = dlg.findChild<QCheckBox*>("chbAlwaysOnTop");
    QCheckBox* logToFile = dlg.findChild<QCheckBox*>("chbLogToFile");
    QComboBox* list = dlg.findChild<QComboBox*>("cmbMaxUiLogLines");
    QPushButton* apply = dlg.findChild<QPushButton*>("btnApply");
    QPushButton* cancel = dlg.findChild<QPushButton*>("btnCancel");

    void SetUp() override {
        ASSERT_TRUE(tabs && generalTab && loggingTab && alwaysOnTop && logToFile && list && apply &&
                    cancel);
    }

    // Runs the dialog modally over `record`, with `user` acting once the dialog is up. A dialog
    // that `user` leaves open is closed with -1 and reported.
    int runModal(const std::function<void()>& user) {
        dlg.settings = &record;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dlg, [this] {
            ADD_FAILURE() << "the dialog stayed open";
            dlg.done(-1);
        });
        QTimer::singleShot(0, &dlg, [this, &user, &guard] {
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            user();
            if (dlg.isVisible()) {
                guard.start(3000);
            }
        });
        return dlg.exec();
    }

    void showTab(QWidget* page) {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
        ASSERT_EQ(tabs->currentWidget(), page);
    }

    // Clicks on the box's indicator.
    static void clickBox(QCheckBox* box) {
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
        ASSERT_NE(box->isChecked(), before);
    }

    // Opens the list's popup and clicks the entry `text`.
    void pick(const QString& text) {
        list->showPopup();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(view->isVisible());
        const QModelIndex entry = list->model()->index(list->findText(text), 0);
        ASSERT_TRUE(entry.isValid());
        view->scrollTo(entry);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
        ASSERT_FALSE(view->isVisible());
        ASSERT_EQ(list->currentText(), text);
    }

    void closeBox() {
        // What the window manager's close button sends: a close request from the window system.
        ASSERT_TRUE(dlg.windowHandle());
        dlg.windowHandle()->close();
    }
};

TEST_F(SettingsDialog, ListShowsFirstEntryNotBelowTheLimitAndTheLimitStaysUnlessPicked) {
    struct Case {
        uint32_t limit;
        const char* shown;
    };
    const Case cases[] = {
        {0, "100"},
        {100, "100"},
        {101, "200"},
        {150, "200"},
        {1000, "1000"},
        {4999, "5000"},
        {10000, "10000"},
        {10001, "10000"},
        {0x7fffffff, "10000"},
        {0x80000000u, "10000"},
        {4294967295u, "10000"},
    };
    // One dialog for every case: each showing selects afresh, whatever the last one showed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        record.MaxUiLogLines = c.limit;
        const Settings before = record;
        QString shown;
        const int result = runModal([&] {
            shown = list->currentText();
            QTest::mouseClick(apply, Qt::LeftButton);
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(record, before);
    }
}

TEST_F(SettingsDialog, HoldsTheSevenFixedEntriesAndTakesNoTyping) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) {
        entries << list->itemText(i);
    }
    EXPECT_EQ(entries, (QStringList{"100", "200", "500", "1000", "2000", "5000", "10000"}));
    EXPECT_FALSE(list->isEditable());
}

enum class Option { AlwaysOnTop, LogToFile, MaxUiLogLines };
enum class Closing { Apply, Cancel, CloseBox };

class SettingsDialogOption : public SettingsDialog,
                             public ::testing::WithParamInterface<std::tuple<Option, Closing>> {};

TEST_P(SettingsDialogOption, OnlyApplyWritesTheChangeAndNothingElseChanges) {
    // Named apart, not bound as a pair: the lambda below takes them, and clang-tidy's parser
    // (clang 14) does not yet let a lambda capture a structured binding.
    const Option option = std::get<0>(GetParam());
    const Closing closing = std::get<1>(GetParam());
    const Settings before = record;
    Settings changed = before;

    const int result = runModal([&] {
        switch (option) {
        case Option::AlwaysOnTop:
            showTab(generalTab);
            clickBox(alwaysOnTop);
            changed.AlwaysOnTop = true;
            break;
        case Option::LogToFile:
            clickBox(logToFile);
            changed.LogToFile = false;
            break;
        case Option::MaxUiLogLines:
            pick("5000");
            changed.MaxUiLogLines = 5000;
            break;
        }
        switch (closing) {
        case Closing::Apply:
            QTest::mouseClick(apply, Qt::LeftButton);
            break;
        case Closing::Cancel:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case Closing::CloseBox:
            closeBox();
            break;
        }
    });

    EXPECT_FALSE(dlg.isVisible());
    if (closing == Closing::Apply) {
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(record, changed);
    } else {
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(record, before);
    }
}

std::string optionCaseName(const ::testing::TestParamInfo<std::tuple<Option, Closing>>& info) {
    static const char* const options[] = {"AlwaysOnTop", "LogToFile", "MaxUiLogLines"};
    static const char* const closings[] = {"Apply", "Cancel", "CloseBox"};
    return std::string(options[int(std::get<0>(info.param))]) + "_" +
           closings[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Each, SettingsDialogOption,
    ::testing::Combine(::testing::Values(Option::AlwaysOnTop, Option::LogToFile,
                                         Option::MaxUiLogLines),
                       ::testing::Values(Closing::Apply, Closing::Cancel, Closing::CloseBox)),
    optionCaseName);

// An assistive tool's toggle action, a program's setChecked and the space key change the tick
// without a mouse click; each change counts, and Apply stores the last one.
TEST_F(SettingsDialog, AlwaysOnTopTakesEveryChangeOfTheTickNotOnlyClicks) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"accessibility toggle action",
         [this] {
             QAccessibleInterface* box = QAccessible::queryAccessibleInterface(alwaysOnTop);
             ASSERT_TRUE(box && box->actionInterface());
             box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
        {"setChecked", [this] { alwaysOnTop->setChecked(!alwaysOnTop->isChecked()); }},
        {"space key",
         [this] {
             alwaysOnTop->setFocus();
             QTest::keyClick(alwaysOnTop, Qt::Key_Space);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const std::function<void()>& toggle = way.second;
        for (const bool twice : {false, true}) {
            record = distinctiveRecord();
            runModal([&] {
                showTab(generalTab);
                toggle();
                if (twice) {
                    toggle();
                }
                EXPECT_EQ(alwaysOnTop->isChecked(), !twice);
                QTest::mouseClick(apply, Qt::LeftButton);
            });
            EXPECT_EQ(record.AlwaysOnTop, !twice) << (twice ? "toggled twice" : "toggled once");
        }
    }
}

TEST_F(SettingsDialog, EachShowingStartsFromTheRecordNotFromTheLastEdits) {
    // Edit everything, then cancel.
    runModal([&] {
        clickBox(logToFile);
        pick("5000");
        showTab(generalTab);
        clickBox(alwaysOnTop);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    const Settings before = distinctiveRecord();
    ASSERT_EQ(record, before);

    // The next showing shows the record, and Apply with no edits writes the record back as is.
    bool onTopShown = true, logShown = false;
    QString limitShown;
    runModal([&] {
        onTopShown = alwaysOnTop->isChecked();
        logShown = logToFile->isChecked();
        limitShown = list->currentText();
        QTest::mouseClick(apply, Qt::LeftButton);
    });
    EXPECT_FALSE(onTopShown);
    EXPECT_TRUE(logShown);
    EXPECT_EQ(limitShown, "1000");
    EXPECT_EQ(record, before);

    // Applied changes show at the next showing.
    runModal([&] {
        clickBox(alwaysOnTop); // the General tab is still in front
        clickBox(logToFile);
        QTest::mouseClick(apply, Qt::LeftButton);
    });
    ASSERT_TRUE(record.AlwaysOnTop);
    ASSERT_FALSE(record.LogToFile);
    runModal([&] {
        onTopShown = alwaysOnTop->isChecked();
        logShown = logToFile->isChecked();
        closeBox();
    });
    EXPECT_TRUE(onTopShown);
    EXPECT_FALSE(logShown);
}

TEST_F(SettingsDialog, LoggingTabInFrontAtFirstThenWhicheverWasLast) {
    QWidget* first = nullptr;
    runModal([&] {
        first = tabs->currentWidget();
        showTab(generalTab);
        closeBox();
    });
    EXPECT_EQ(first, loggingTab);

    QWidget* second = nullptr;
    runModal([&] {
        second = tabs->currentWidget();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    EXPECT_EQ(second, generalTab);
}

TEST_F(SettingsDialog, IsCentredOnTheDesktopAtEveryShowing) {
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    QPoint shownAt[2];
    for (QPoint& at : shownAt) {
        runModal([&] {
            at = dlg.frameGeometry().center();
            dlg.move(3, 5); // the user drags it away
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
    }
    for (const QPoint& at : shownAt) {
        EXPECT_LE(std::abs(at.x() - centre.x()), 1);
        EXPECT_LE(std::abs(at.y() - centre.y()), 1);
    }
}

// Neither button is the default or the cancel button: Escape does nothing anywhere, and Return
// and Enter do nothing but on a button that has the focus, which they press.
TEST_F(SettingsDialog, EnterAndEscapeDoNothingButEnterPressesTheFocusedButton) {
    record.MaxUiLogLines = 150; // what Apply would keep; a pressed Apply still shows as Accepted
    const Settings before = record;
    const int result = runModal([&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QWidget* focusTargets[] = {tabs->tabBar(), list, logToFile, apply, cancel};
        for (QWidget* target : focusTargets) {
            const bool button = target == apply || target == cancel;
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                if (button && key != Qt::Key_Escape) {
                    continue;
                }
                SCOPED_TRACE(target->objectName().toStdString() + " key " + std::to_string(key));
                target->setFocus(Qt::TabFocusReason);
                ASSERT_EQ(QApplication::focusWidget(), target);
                QTest::keyClick(target, key,
                                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                ASSERT_TRUE(dlg.isVisible());
            }
        }
        // The close box still cancels.
        closeBox();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(record, before);

    struct Case {
        QPushButton* button;
        Qt::Key key;
        int result;
    };
    for (const Case& c : {Case{cancel, Qt::Key_Return, QDialog::Rejected},
                          Case{apply, Qt::Key_Enter, QDialog::Accepted}}) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        EXPECT_EQ(runModal([&] {
                      ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
                      c.button->setFocus(Qt::TabFocusReason);
                      QTest::keyClick(c.button, c.key,
                                      c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                  }),
                  c.result);
    }
}

TEST_F(SettingsDialog, TabKeyGoesTabBarThenPageThenApplyThenCancel) {
    std::vector<QWidget*> logging, general;
    auto walk = [&](std::vector<QWidget*>& seen) {
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        seen.push_back(QApplication::focusWidget());
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(QApplication::focusWidget());
        }
    };
    runModal([&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        walk(logging);
        showTab(generalTab);
        walk(general);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QWidget* bar = tabs->tabBar();
    EXPECT_EQ(logging, (std::vector<QWidget*>{bar, list, logToFile, apply, cancel, bar}));
    EXPECT_EQ(general, (std::vector<QWidget*>{bar, alwaysOnTop, apply, cancel, bar, alwaysOnTop}));
}

TEST_F(SettingsDialog, PickingByKeyboardSetsTheLimit) {
    record.MaxUiLogLines = 150;
    runModal([&] {
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down); // "200" -> "500"
        QTest::keyClick(list, Qt::Key_Down); // -> "1000"
        QTest::mouseClick(apply, Qt::LeftButton);
    });
    EXPECT_EQ(record.MaxUiLogLines, 1000u);
}

// A screen reader reaches the entries through the drop-down list's own list; an entry's press or
// toggle action is a pick, with its popup open or not: the list shows it and Apply stores it.
TEST_F(SettingsDialog, AnEntrysActionThroughAssistiveTechnologyPicksIt) {
    for (const auto& [actionName, popupOpenFirst, entryIndex, storedLimit] :
         {std::tuple{QAccessibleActionInterface::pressAction(), false, 6, 10000u},
          std::tuple{QAccessibleActionInterface::toggleAction(), true, 0, 100u}}) {
        // Named apart from the bindings, which clang 14 cannot capture in a lambda.
        const QString action = actionName;
        const bool popupOpen = popupOpenFirst;
        const int entry = entryIndex;
        const unsigned limit = storedLimit;
        SCOPED_TRACE(action.toStdString());
        record.MaxUiLogLines = 150;
        runModal([&] {
            QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(list);
            ASSERT_TRUE(combo && combo->childCount() > 0);
            QAccessibleInterface* entries = combo->child(0);
            ASSERT_TRUE(entries);
            ASSERT_EQ(entries->childCount(), 7);
            QAccessibleInterface* item = entries->child(entry);
            ASSERT_TRUE(item && item->actionInterface());
            EXPECT_EQ(item->text(QAccessible::Name), list->itemText(entry));
            EXPECT_FALSE(item->state().selected);
            EXPECT_TRUE(entries->child(1)->state().selected); // "200", what the list shows
            if (popupOpen) {
                list->showPopup();
            }
            EXPECT_TRUE(item->actionInterface()->actionNames().contains(action));
            item->actionInterface()->doAction(action);
            EXPECT_FALSE(list->view()->isVisible());
            EXPECT_EQ(list->currentIndex(), entry);
            EXPECT_TRUE(item->state().selected);
            QTest::mouseClick(apply, Qt::LeftButton);
        });
        EXPECT_EQ(record.MaxUiLogLines, limit);
    }
}

TEST_F(SettingsDialog, EveryTextFitsItsControl) {
    dlg.settings = &record;
    dlg.show();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        for (QWidget* w : tabs->widget(i)->findChildren<QWidget*>()) {
            if (auto* label = qobject_cast<QLabel*>(w)) {
                const int needed = label->fontMetrics().horizontalAdvance(label->text());
                EXPECT_LE(needed, label->contentsRect().width()) << label->text().toStdString();
            }
        }
    }
    for (QWidget* w : std::initializer_list<QWidget*>{alwaysOnTop, logToFile, list}) {
        EXPECT_LE(w->sizeHint().width(), w->width()) << w->objectName().toStdString();
    }
    // A push button's size hint never goes below 80; its text needs far less.
    for (QPushButton* button : {apply, cancel}) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 12;
        EXPECT_LE(needed, button->width()) << button->text().toStdString();
    }
    dlg.close();
}

TEST_F(SettingsDialog, ShowingWithoutARecordIsAFault) {
    EXPECT_THROW(dlg.FormShow(), std::logic_error);
    EXPECT_THROW(dlg.btnApplyClick(), std::logic_error);
}

TEST_F(SettingsDialog, AFaultInAHandlerIsShownInABoxAndTheDialogGoesOn) {
    // Answers each error box as it comes up, keeping its text.
    QStringList boxes;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->accept();
        }
    });
    answer.start();
    dlg.settings = nullptr;
    dlg.show(); // FormShow throws
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(boxes, QStringList({"settings dialog shown without a record",
                                  "settings dialog applied without a record"}));
    EXPECT_TRUE(dlg.isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
}

} // namespace
