#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "AppWindows.h"
#include "Application.h"
#include "CLog.h"
#include "Confine.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"
#ifndef _WIN32
#include "FreeDescriptors.h"
#endif
#include "FreshProcess.h"
#include "LogLine.h"
#include "Settings.h"
#ifdef _WIN32
#include <windows.h>

#include "WinTree.h"
#endif
#include "SettingsText.h"
#include "TempTree.h"
#include "Termination.h"

using namespace testtree;

namespace {

// The values of an INI file by key (the program's keys are unique across its sections).
std::map<std::string, std::string> IniValues(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '[') {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        start = end + 1;
    }
    return values;
}

// The messages of the log file, without their timestamps.
std::vector<std::string> LoggedMessages(const std::string& path) {
    return exists(path) ? testtree::LogMessages(readFile(path)) : std::vector<std::string>();
}

// What is up on the screen: the modal widget, else the visible top-level windows, by class and
// title.
QString WhatIsUp() {
    const auto describe = [](const QWidget* widget) {
        return QString::fromLatin1(widget->metaObject()->className()) + " \"" +
               widget->windowTitle() + "\"";
    };
    if (const QWidget* modal = QApplication::activeModalWidget()) {
        return "the modal " + describe(modal);
    }
    QStringList shown;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            shown << describe(widget);
        }
    }
    return "no modal widget; shown: " + (shown.isEmpty() ? "nothing" : shown.join(", "));
}

// Runs `act` on the modal widget of type W once it is up, from inside its event loop. One that
// has not come within 20 s (a native dialog came up instead, say) fails the test with what was up
// then: a Qt widget in its place is closed, so that the test goes on; with none, nothing can end
// the dialog from here, and the process ends with that failure, long before CTest's timeout.
template <class W> void WhenModal(std::function<void(W*)> act) {
    constexpr int kDeadlineMs = 20000;
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        if (auto* widget = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            act(widget);
        } else if (waited->elapsed() > kDeadlineMs) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            const QString seen = WhatIsUp();
            ADD_FAILURE() << "no " << W::staticMetaObject.className() << " came up within "
                          << kDeadlineMs / 1000 << " s; " << seen.toStdString();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            } else {
                std::fflush(stdout);
                std::_Exit(1);
            }
        }
    });
    timer->start();
}

// What a message box said: its title and text, "<no box>" until one came up.
struct BoxSeen {
    QString title;
    QString text = QStringLiteral("<no box>");
};

// Accepts the next message box once it is up, keeping what it said in `seen`.
void AcceptNextBox(BoxSeen& seen) {
    WhenModal<QMessageBox>([&seen](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        box->accept();
    });
}

class FormMainTest : public testing::Test {
protected:
    void SetUp() override {
        // The clean button walks real trees; nothing outside this one may change.
        SandboxIn(tmp.path());
        mkdirp(tmp / "bin");
    }
    void TearDown() override {
        windows.reset();
        CLog::Destroy();
    }

    // The four windows as the program makes them.
    void Start() {
        windows = std::make_unique<AppWindows>(exe);
        main = frmMain;
        settings = frmSettings;
        about = frmAbout;
        log = frmLog;
    }

    void WriteIni(const std::string& body) { touch(ini, body); }
    std::map<std::string, std::string> StoredValues() { return IniValues(readFile(ini)); }

    QLineEdit* Edit() { return main->findChild<QLineEdit*>("edProjectDir"); }
    QListWidget* Files() { return main->findChild<QListWidget*>("chboxFiles"); }
    QListWidget* Dirs() { return main->findChild<QListWidget*>("chboxDirectories"); }
    QPushButton* Button(const char* name) { return main->findChild<QPushButton*>(name); }

    // Ticks an item the way a user does with the keyboard: make it current, press Space.
    static void TickWithKeyboard(QListWidget* list, int row) {
        list->setFocus();
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Space);
    }

    TempDir tmp;
    std::string exe = tmp / "bin/quarnel-clean";
    std::string ini = tmp / "bin/quarnel-clean.ini";
    std::string logFile = tmp / "bin/quarnel-clean.log";
    std::unique_ptr<AppWindows> windows;
    TfrmMain* main = nullptr;
    TfrmSettings* settings = nullptr;
    TfrmAbout* about = nullptr;
    TfrmLog* log = nullptr;
};

} // namespace

TEST_F(FormMainTest, FirstRunAppliesTheDefaultsAndCloseWritesEveryKey) {
    Start();
    EXPECT_EQ(main->frameGeometry().topLeft(), QPoint(30, 30));
    EXPECT_FALSE(main->isMaximized());
    EXPECT_FALSE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(CLog::Instance()->FilePath(), "");
    EXPECT_EQ(Edit()->text(), "");
    for (QListWidget* list : {Files(), Dirs()}) {
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
        }
    }
    main->show();
    main->close();

    const auto values = StoredValues();
    // Every key at its default but the size, which is the window's own: its client area is
    // designed, its frame what the platform adds.
    Settings stored = SettingsDefaults();
    stored.AppWidth = main->frameGeometry().width();
    stored.AppHeight = main->frameGeometry().height();
    std::map<std::string, std::string> expected;
    for (const SettingsEntry& entry : SettingsTable) {
        expected[entry.key.name] = StoredText(stored, entry);
    }
    EXPECT_EQ(values, expected);
    EXPECT_FALSE(exists(logFile));
}

TEST_F(FormMainTest, TheFourWindowsAreMadeHiddenAndGoWithTheirGlobalPointers) {
    Start();
    for (QWidget* window : std::initializer_list<QWidget*>{main, settings, about, log}) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->testAttribute(Qt::WA_QuitOnClose), window == main);
    }
    windows.reset();
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(frmSettings, nullptr);
    EXPECT_EQ(frmAbout, nullptr);
    EXPECT_EQ(frmLog, nullptr);
    EXPECT_FALSE(CLog::Exists()); // the main window's FormDestroy ended the log
}

// The window as designed: every item of both lists shows whole, 13 pixels high, with no scroll
// bar, and no label cuts its caption or runs into the widget beside it; with the designed font's
// stand-in and with a wider one.
TEST_F(FormMainTest, EveryItemAndEveryCaptionShowsWholeWithTheDesignedAndAWiderFont) {
    Start();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    for (const QFont& font : {main->font(), QFont(QStringLiteral("DejaVu Sans"), 8)}) {
        main->setFont(font);
        QApplication::processEvents();
        SCOPED_TRACE("font " + QFontInfo(font).family().toStdString());
        for (QListWidget* list : {Dirs(), Files()}) {
            SCOPED_TRACE(list->objectName().toStdString());
            EXPECT_EQ(list->x(), 9); // the lists keep the design's place and size
            EXPECT_EQ(list->width(), 391);
            EXPECT_FALSE(list->verticalScrollBar()->isVisible());
            EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
            for (int i = 0; i < list->count(); ++i) {
                const QRect row = list->visualItemRect(list->item(i));
                EXPECT_EQ(row.height(), TfrmMain::kTickItemHeight)
                    << list->item(i)->text().toStdString();
                EXPECT_TRUE(list->viewport()->rect().contains(row))
                    << list->item(i)->text().toStdString() << " at " << row.y();
            }
        }
        const std::pair<const char*, const char*> labels[] = {
            {"lblDir", "edProjectDir"}, {"Label1", nullptr}, {"lblItems", nullptr}};
        for (const auto& [name, beside] : labels) {
            const auto* label = main->findChild<QLabel*>(name);
            ASSERT_NE(label, nullptr) << name;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->height(), label->fontMetrics().height());
            if (beside != nullptr) {
                EXPECT_LT(label->geometry().right(),
                          main->findChild<QWidget*>(beside)->geometry().left());
            }
        }
    }
}

// The window and every widget in it draw the designed font as the program's stand-ins give it;
// its menus, windows of their own, the application's font, which is the one it was before.
TEST_F(FormMainTest, EveryWidgetDrawsTheDesignedFontAsTheStandInsGiveItAndTheMenusTheirOwn) {
    const QFont applicationFont = QGuiApplication::font();
    Start();
    EXPECT_EQ(QGuiApplication::font(), applicationFont);
    const QFontInfo designed(QFont(QStringLiteral("Tahoma"), 8));
    QList<QWidget*> widgets = main->findChildren<QWidget*>();
    widgets.append(main);
    int menus = 0;
    for (const QWidget* widget : widgets) {
        // The dialogs, which belong to the main window too, have designs of their own.
        const bool popup = qobject_cast<const QMenu*>(widget) != nullptr;
        const QWidget* owner = popup ? widget->parentWidget() : widget;
        if (owner == nullptr || owner->window() != main) {
            continue;
        }
        SCOPED_TRACE(std::string(widget->metaObject()->className()) + " " +
                     widget->objectName().toStdString());
        menus += popup ? 1 : 0;
        const QFontInfo expected = popup ? QFontInfo(QApplication::font(widget)) : designed;
        const QFontInfo drawn(widget->font());
        EXPECT_EQ(drawn.family(), expected.family());
        EXPECT_EQ(drawn.pixelSize(), expected.pixelSize());
    }
    EXPECT_GE(menus, 3);
}

TEST_F(FormMainTest, TheVocabularyIsFixedAndInOrder) {
    Start();
    const std::vector<std::string> files = {"*.obj", "*.tds", "*.ini", "*.cfg", "*.bak",  "*.log",
                                            "*.cgl", "*.exe", "*.dll", "*.lib", "*.local"};
    ASSERT_EQ(Files()->count(), static_cast<int>(files.size()));
    for (int i = 0; i < Files()->count(); ++i) {
        EXPECT_EQ(Files()->item(i)->text().toStdString(), files[i]);
    }
    ASSERT_EQ(Dirs()->count(), 2);
    EXPECT_EQ(Dirs()->item(0)->text(), "__history");
    EXPECT_EQ(Dirs()->item(1)->text(), "CVS");
    EXPECT_EQ(main->windowTitle(), "Quarnel project cleaner");
}

// What a screen reader announces: each field and list by the caption of the label in front of
// it (the label's keyboard buddy), the browse button by what it does, not as "...".
TEST_F(FormMainTest, ScreenReadersFindTheFieldTheListsAndTheBrowseButtonByName) {
    Start();
    struct Named {
        const char* widget;
        const char* label;
        const char* name;
    };
    for (const Named& n : {Named{"edProjectDir", "lblDir", "Project directory"},
                           Named{"chboxDirectories", "Label1", "Directories to delete"},
                           Named{"chboxFiles", "lblItems", "Files to delete"},
                           Named{"btnBrowseDir", nullptr, "Choose the project directory"}}) {
        SCOPED_TRACE(n.widget);
        auto* widget = main->findChild<QWidget*>(n.widget);
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), n.name);
        if (n.label != nullptr) {
            auto* label = main->findChild<QLabel*>(n.label);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->buddy(), widget);
            EXPECT_TRUE(label->text().startsWith(QString::fromLatin1(n.name)));
        }
    }
    EXPECT_EQ(Button("btnBrowseDir")->text(), "...");
}

// The window list finds the program's own picture and, by the desktop file name, its entry.
TEST_F(FormMainTest, TheWindowsCarryTheProgramsIcon) {
    Start();
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.example.quarnel.clean");
    for (QWidget* window : std::initializer_list<QWidget*>{main, log, settings, about}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const QIcon icon = window->windowIcon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.actualSize(QSize(256, 256)), QSize(256, 256));
        EXPECT_EQ(icon.pixmap(QSize(64, 64)).toImage().pixelColor(32, 3), QColor(0x2a, 0x7f, 0xb8));
    }
}

TEST_F(FormMainTest, StoredSizeIsNotAppliedAndTheDesignedSizeIsWrittenBack) {
    WriteIni(
        "[frmMain]\r\nAppWidth=500\r\nAppHeight=420\r\nAppPositionX=40\r\nAppPositionY=50\r\n");
    Start();
    main->show();
    const QSize designed = main->frameGeometry().size();
    EXPECT_EQ(main->width(), TfrmMain::kClientWidth);
    EXPECT_NE(designed, QSize(500, 420));
    EXPECT_EQ(main->frameGeometry().topLeft(), QPoint(40, 50));
    main->close();
    const auto values = StoredValues();
    EXPECT_EQ(values.at("AppWidth"), std::to_string(designed.width()));
    EXPECT_EQ(values.at("AppHeight"), std::to_string(designed.height()));
    EXPECT_EQ(values.at("AppPositionX"), "40");
    EXPECT_EQ(values.at("AppPositionY"), "50");
}

TEST_F(FormMainTest, MaximizedCloseKeepsThePlacementLoadedAtStart) {
    WriteIni("[frmMain]\r\nAppWidth=360\r\nAppHeight=310\r\nAppPositionX=100\r\n"
             "AppPositionY=120\r\nMaximized=1\r\n");
    Start();
    main->show();
    EXPECT_TRUE(main->isMaximized());
    main->close();
    const auto values = StoredValues();
    EXPECT_EQ(values.at("Maximized"), "1");
    EXPECT_EQ(values.at("AppWidth"), "360");
    EXPECT_EQ(values.at("AppHeight"), "310");
    EXPECT_EQ(values.at("AppPositionX"), "100");
    EXPECT_EQ(values.at("AppPositionY"), "120");
}

TEST_F(FormMainTest, RestoredFromMaximizedTheWindowReturnsToItsDesignedSize) {
    Start();
    main->show();
    const QSize designed = main->size();
    main->showMaximized();
    EXPECT_TRUE(main->isMaximized());
    main->showNormal();
    EXPECT_EQ(main->size(), designed);
    // Smallest at its designed size, and larger allowed, or a window manager offers no maximize.
    EXPECT_EQ(main->minimumSize(), designed);
    EXPECT_GT(main->maximumHeight(), designed.height());
}

TEST_F(FormMainTest, MaskBitsBeyondTheListsAreDroppedAtClose) {
    WriteIni("[Application]\r\nDirsToDelete=7\r\nFilesToDelete=2049\r\n");
    Start();
    EXPECT_EQ(Dirs()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(Dirs()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(Files()->item(0)->checkState(), Qt::Checked);
    for (int i = 1; i < Files()->count(); ++i) {
        EXPECT_EQ(Files()->item(i)->checkState(), Qt::Unchecked) << i;
    }
    main->close();
    const auto values = StoredValues();
    EXPECT_EQ(values.at("DirsToDelete"), "3");
    EXPECT_EQ(values.at("FilesToDelete"), "1");
}

TEST_F(FormMainTest, AlwaysOnTopAndTheLogFileComeFromTheSettings) {
    WriteIni("[frmMain]\r\nAlwaysOnTop=1\r\n[Logging]\r\nLogToFile=1\r\n");
    Start();
    EXPECT_TRUE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(CLog::Instance()->FilePath(), logFile);
    EXPECT_TRUE(exists(logFile)); // created at once
    main->show();
    main->show(); // already visible: no second show
    EXPECT_EQ(LoggedMessages(logFile), std::vector<std::string>{"Application started"});
}

TEST_F(FormMainTest, CleanButtonWalksTheTreeByTheTicksSetInTheWidgets) {
    WriteIni("[Logging]\r\nLogToFile=1\r\n");
    const std::string proj = tmp / "proj";
    touch(proj + "/a.obj");
    touch(proj + "/keep.txt");
    touch(proj + "/sub/b.bak");
    touch(proj + "/sub/c.OBJ");
    const std::string token = tmp.path(); // what only this test's entry holds
    touch(proj + "/CVS/Entries", token);
#ifdef _WIN32
    wintree::ProcessTrashData(); // under Wine the bin, beside the trees
#endif
    Start();
    main->show();

    TickWithKeyboard(Files(), 0); // *.obj
    TickWithKeyboard(Files(), 4); // *.bak
    TickWithKeyboard(Dirs(), 1);  // CVS
    ASSERT_EQ(Files()->item(0)->checkState(), Qt::Checked);
    Edit()->setFocus();
    QTest::keyClicks(Edit(), QString::fromStdString(proj));
    QTest::mouseClick(Button("btnClean"), Qt::LeftButton);

    EXPECT_EQ(listDir(proj), (std::vector<std::string>{"keep.txt", "sub"}));
    EXPECT_EQ(listDir(tmp / "proj/sub"), std::vector<std::string>{"c.OBJ"});
#ifndef _WIN32
    EXPECT_EQ(readFile(tmp / "data/Trash/files/CVS/Entries"), token);
#endif

    auto messages = LoggedMessages(logFile);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Application started");
    messages.erase(messages.begin());
    std::sort(messages.begin(), messages.end()); // the enumeration order is the file system's
    EXPECT_EQ(messages, (std::vector<std::string>{"Dir " + tmp / "proj/CVS" + " deleted",
                                                  "File " + tmp / "proj/a.obj" + " deleted",
                                                  "File " + tmp / "proj/sub/b.bak" + " deleted"}));

    main->close();
    EXPECT_EQ(StoredValues().at("ProjectDir"), proj);
    EXPECT_EQ(StoredValues().at("FilesToDelete"), "17");
    EXPECT_EQ(StoredValues().at("DirsToDelete"), "2");
#ifdef _WIN32
    EXPECT_IN_THE_BIN_OR_SKIP("Entries", token);
#endif
}

TEST_F(FormMainTest, EmptyDirectoryFieldWalksNothing) {
    WriteIni(
        "[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=2047\r\nDirsToDelete=3\r\n");
    Start();
    main->show();
    EXPECT_FALSE(Button("btnClean")->isEnabled());
    QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
    main->btnCleanClick(); // even when called directly
    EXPECT_EQ(LoggedMessages(logFile), std::vector<std::string>{"Application started"});

    QTest::keyClicks(Edit(), "x");
    EXPECT_TRUE(Button("btnClean")->isEnabled());
}

TEST_F(FormMainTest, BrowseStartsAtTheFieldsDirectoryOnlyWhenItExists) {
    mkdirp(tmp / "proj");
    Start();
    main->show();

    QString seen;
    Edit()->setText(QString::fromStdString(tmp / "proj"));
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        seen = dialog->directory().absolutePath();
        dialog->reject();
    });
    QTest::mouseClick(Button("btnBrowseDir"), Qt::LeftButton);
    EXPECT_EQ(QDir::toNativeSeparators(seen).toStdString(), tmp / "proj");
    EXPECT_EQ(Edit()->text().toStdString(), tmp / "proj");

    Edit()->setText(QString::fromStdString(tmp / "missing"));
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        seen = dialog->directory().absolutePath();
        dialog->reject();
    });
    QTest::mouseClick(Button("btnBrowseDir"), Qt::LeftButton);
    EXPECT_NE(QDir::toNativeSeparators(seen).toStdString(), tmp / "missing");
    EXPECT_EQ(Edit()->text().toStdString(), tmp / "missing"); // cancel changes nothing

    mkdirp(tmp / "other");
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(QString::fromStdString(tmp / "other"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(Button("btnBrowseDir"), Qt::LeftButton);
    EXPECT_EQ(Edit()->text().toStdString(), tmp / "other");
}

TEST_F(FormMainTest, AnExceptionInAHandlerIsShownAndTheProgramGoesOn) {
    touch(tmp / "proj/a.obj");
    WriteIni("[Application]\r\nFilesToDelete=1\r\nProjectDir=" + tmp / "proj" + "\r\n");
    Start();
    main->show();
    CLog::Instance()->callback = [](void*, const char*) {
        throw std::runtime_error("receiver failed");
    };

    BoxSeen box;
    AcceptNextBox(box);
    QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
    EXPECT_EQ(box.title, "Quarnel project cleaner");
    EXPECT_EQ(box.text, "receiver failed");
    EXPECT_FALSE(exists(tmp / "proj/a.obj"));

    // A foreign exception gives an empty message; the window still works afterwards.
    CLog::Instance()->callback = [](void*, const char*) { throw 42; };
    touch(tmp / "proj/b.obj");
    BoxSeen foreign;
    AcceptNextBox(foreign);
    QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
    EXPECT_EQ(foreign.text, "");
    EXPECT_FALSE(exists(tmp / "proj/b.obj"));
    EXPECT_TRUE(main->isVisible());
}

namespace {
QAction* Action(QWidget* window, const char* name) {
    return window->findChild<QAction*>(name);
}

QString ViewRow(TfrmLog* window, int row) {
    auto* view = window->findChild<QListView*>("ListView");
    return view->model()->data(view->model()->index(row, 0)).toString();
}
int ViewRows(TfrmLog* window) {
    return window->findChild<QListView*>("ListView")->model()->rowCount();
}
} // namespace

TEST_F(FormMainTest, FirstShowHooksUpTheLogWindowWhoseFirstLineIsApplicationStarted) {
    // The hook-up happens at the first show of a main window in the process, and only then.
    if (RanInAFreshProcess()) {
        return;
    }
    WriteIni("[Logging]\r\nMaxUiLogLines=3\r\n");
    Start();
    EXPECT_EQ(log->LineCount(), 0u);
    main->show();
    EXPECT_EQ(log->LogLinesLimit(), 3);
    EXPECT_EQ(log->LineCount(), 1u);

    Action(main, "actShowLog")->trigger();
    EXPECT_TRUE(log->isVisible());
    log->tmrUpdateTimer();
    ASSERT_EQ(ViewRows(log), 1);
    EXPECT_TRUE(ViewRow(log, 0).endsWith("  Application started"));

    // Showing it again only brings it to the front; closing and reopening loses nothing.
    Action(main, "actShowLog")->trigger();
    log->close();
    CLog::Instance()->Log("while hidden");
    Action(main, "actShowLog")->trigger();
    log->tmrUpdateTimer();
    ASSERT_EQ(ViewRows(log), 2);
    EXPECT_TRUE(ViewRow(log, 1).endsWith("  while hidden"));
}

TEST_F(FormMainTest, AnUnsignedLimitBeyondTheIntRangeActsAsTheLogWindowsOwn) {
    WriteIni("[Logging]\r\nMaxUiLogLines=-1\r\n");
    Start();
    main->show();
    EXPECT_EQ(log->LogLinesLimit(), 1024);
}

namespace {
// Runs the settings command, letting `edit` work the dialog before pressing `button`.
void RunSettings(TfrmMain* window, std::function<void(TfrmSettings*)> edit, const char* button) {
    WhenModal<TfrmSettings>([edit, button](TfrmSettings* dialog) {
        edit(dialog);
        if (button != nullptr) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        } else {
            dialog->close(); // the close box
        }
    });
    Action(window, "actShowSettings")->trigger();
}

// Clicks a check box on its indicator, bringing its tab to the front first as a user would.
void Click(TfrmSettings* dialog, const char* box) {
    auto* check = dialog->findChild<QCheckBox*>(box);
    auto* tabs = dialog->findChild<QTabWidget*>("pcGeneral");
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(check) && tabs->currentIndex() != i) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(i).center());
        }
    }
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
}

void Pick(TfrmSettings* dialog, const QString& entry) {
    auto* list = dialog->findChild<QComboBox*>("cmbMaxUiLogLines");
    const int index = list->findText(entry);
    list->setFocus();
    // The user picks with the keyboard: from the current entry to the wanted one.
    while (list->currentIndex() < index) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    while (list->currentIndex() > index) {
        QTest::keyClick(list, Qt::Key_Up);
    }
}
} // namespace

TEST_F(FormMainTest, SettingsAppliedTakeEffectAtOnceAndCancelKeepsWhatWasInForce) {
    // Counts the log window's lines, which it has only once hooked up at the process's first show.
    if (RanInAFreshProcess()) {
        return;
    }
    WriteIni("[Application]\r\nProjectDir=/p\r\nFilesToDelete=5\r\n");
    Start();
    main->show();
    const QPoint placed = main->frameGeometry().topLeft();

    RunSettings(
        main,
        [](TfrmSettings* dialog) {
            Click(dialog, "chbAlwaysOnTop");
            Click(dialog, "chbLogToFile");
            Pick(dialog, "5000");
        },
        "btnApply");
    EXPECT_TRUE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->frameGeometry().topLeft(), placed);
    EXPECT_EQ(CLog::Instance()->FilePath(), logFile);
    EXPECT_TRUE(exists(logFile));
    EXPECT_EQ(log->LogLinesLimit(), 5000);
    CLog::Instance()->Log("after apply");
    EXPECT_EQ(LoggedMessages(logFile), std::vector<std::string>{"after apply"});

    // Cancel and the close box change nothing and apply what is in force once more.
    RunSettings(
        main,
        [](TfrmSettings* dialog) {
            Click(dialog, "chbAlwaysOnTop");
            Click(dialog, "chbLogToFile");
            Pick(dialog, "100");
        },
        "btnCancel");
    RunSettings(
        main, [](TfrmSettings* dialog) { Click(dialog, "chbLogToFile"); }, nullptr);
    EXPECT_TRUE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(CLog::Instance()->FilePath(), logFile);
    EXPECT_EQ(log->LogLinesLimit(), 5000);

    RunSettings(
        main,
        [](TfrmSettings* dialog) {
            Click(dialog, "chbAlwaysOnTop");
            Click(dialog, "chbLogToFile");
        },
        "btnApply");
    EXPECT_FALSE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(CLog::Instance()->FilePath(), "");
    CLog::Instance()->Log("not in the file");
    EXPECT_EQ(LoggedMessages(logFile), std::vector<std::string>{"after apply"});

    // No new "Application started" from the re-shows that a style change needs.
    EXPECT_EQ(log->LineCount(), 3u);

    main->close();
    const auto values = StoredValues();
    EXPECT_EQ(values.at("AlwaysOnTop"), "0");
    EXPECT_EQ(values.at("LogToFile"), "0");
    EXPECT_EQ(values.at("MaxUiLogLines"), "5000");
    EXPECT_EQ(values.at("ProjectDir"), "/p");
    EXPECT_EQ(values.at("FilesToDelete"), "5");
}

TEST_F(FormMainTest, AboutOpensModallyFromTheHelpMenu) {
    Start();
    main->show();
    bool shown = false;
    WhenModal<TfrmAbout>([&](TfrmAbout* dialog) {
        shown = dialog->isModal() && dialog->isVisible();
        QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    Action(main, "actShowAbout")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(about->isVisible());
}

// Beyond the field's length limit the field shows the start, and the stored value stays whole
// until the user edits the field.
TEST_F(FormMainTest, AStoredProjectDirLongerThanTheFieldHoldsIsWrittenBackWhole) {
    const std::string longDir = "/" + std::string(50000, 'd');
    WriteIni("[Application]\r\nProjectDir=" + longDir + "\r\n");
    Start();
    main->show();
    ASSERT_EQ(Edit()->text().size(), Edit()->maxLength());
    EXPECT_EQ(main->ProjectDir(), longDir);
    main->close();
    EXPECT_EQ(StoredValues().at("ProjectDir"), longDir);

    windows.reset();
    Start();
    main->show();
    Edit()->setFocus();
    QTest::keyClick(Edit(), Qt::Key_End);
    QTest::keyClick(Edit(), Qt::Key_Backspace);
    main->close();
    EXPECT_EQ(StoredValues().at("ProjectDir"), longDir.substr(0, Edit()->maxLength() - 1));
}

#ifndef _WIN32 // Linux names are bytes; Windows names are UTF-16, which UTF-8 carries whole
TEST_F(FormMainTest, ANameThatIsNotUtf8KeepsItsBytesUntilTheUserEditsTheField) {
    const std::string proj = tmp / "proj\xff\xfe";
    const std::string lookAlike = tmp / "proj\xef\xbf\xbd\xef\xbf\xbd"; // what its text encodes to
    touch(proj + "/a.obj");
    touch(lookAlike + "/b.obj");
    mkdirp(tmp / "other");
    WriteIni("[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\nProjectDir=" + proj +
             "\r\n");
    Start();
    main->show();
    EXPECT_EQ(main->ProjectDir(), proj);

    QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
    EXPECT_FALSE(exists(proj + "/a.obj"));
    EXPECT_TRUE(exists(lookAlike + "/b.obj"));
    EXPECT_EQ(LoggedMessages(logFile).back(), "File " + proj + "/a.obj deleted");

    // Typing and taking it back leaves the text, and with it the bytes, as they were.
    Edit()->setFocus();
    QTest::keyClick(Edit(), Qt::Key_End);
    QTest::keyClicks(Edit(), "x");
    EXPECT_NE(main->ProjectDir(), proj);
    QTest::keyClick(Edit(), Qt::Key_Backspace);
    EXPECT_EQ(main->ProjectDir(), proj);
    main->close();
    EXPECT_EQ(StoredValues().at("ProjectDir"), proj);

    // An edit that changes the text replaces them.
    windows.reset();
    Start();
    main->show();
    EXPECT_EQ(main->ProjectDir(), proj);
    Edit()->selectAll();
    QTest::keyClicks(Edit(), QString::fromStdString(tmp / "other"));
    main->close();
    EXPECT_EQ(StoredValues().at("ProjectDir"), tmp / "other");
}

TEST_F(FormMainTest, TheChooserKeepsTheBytesOfANameThatIsNotUtf8) {
    const std::string proj = tmp / "proj\xff\xfe";
    const std::string chosen = tmp / "chosen\xe4";
    mkdirp(proj);
    mkdirp(chosen);
    WriteIni("[Application]\r\nProjectDir=" + proj + "\r\n");
    Start();
    main->show();

    // Its text names no directory, so the chooser starts above it; cancel keeps the bytes.
    QString seen;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        seen = dialog->directory().absolutePath();
        dialog->reject();
    });
    QTest::mouseClick(Button("btnBrowseDir"), Qt::LeftButton);
    EXPECT_EQ(seen.toStdString(), tmp.path());
    EXPECT_EQ(main->ProjectDir(), proj);

    // A chooser hands back text; the field takes the bytes of the directory it shows. (Qt's own
    // dialog checks the encoded text first, so the pick is answered past that check here, as a
    // desktop's dialog would answer it.)
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        // Typed into its name field: selectFile() leaves that field alone while it has the
        // focus, which the dialog takes at a moment of its own.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QFile::decodeName(chosen.c_str()));
        dialog->QDialog::accept();
    });
    QTest::mouseClick(Button("btnBrowseDir"), Qt::LeftButton);
    EXPECT_EQ(main->ProjectDir(), chosen);
    main->close();
    EXPECT_EQ(StoredValues().at("ProjectDir"), chosen);
}
#endif

#ifdef _WIN32
// The console's close button, log-off and shut-down end the process as soon as the handler
// returns: it must return TRUE, and only once the window has stored its settings. The handler is
// installed once per process: in a process of its own.
TEST_F(FormMainTest, AConsoleCloseEventIsHandledAfterTheSettingsAreStored) {
    if (RanInAFreshProcess()) {
        return;
    }
    WriteIni("[Application]\r\nProjectDir=C:\\old\r\n");
    Start();
    main->show();
    qobject_cast<Application*>(QCoreApplication::instance())->CloseOnTerminationSignals(main);
    Edit()->setText(QStringLiteral("C:\\new"));
    auto handled = CallConsoleControlHandlerForTest(CTRL_CLOSE_EVENT);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return handled.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000))
        << "the handler has not returned after 10 s";
    EXPECT_TRUE(handled.get()) << "left to the system's default, the process ends at once";
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(StoredValues()["ProjectDir"], "C:\\new");
}
#endif

TEST_F(FormMainTest, TheRootAndAFieldThatNamesNoDirectoryAreRefusedInABox) {
    // Every tick set, so that a walk that was not refused would show in the log; the walk would
    // stay confined to this process's test trees either way (a second layer over the same root,
    // so that the tests after this one in the process can still make their trees).
#ifdef _WIN32
    // Under Wine the whole run is confined from outside (scripts/wine-sandbox.sh).
    if (std::getenv("QC_WINE_SANDBOX") == nullptr) {
        GTEST_SKIP() << "not in the Wine sandbox: a refused walk of a drive is not risked";
    }
#else
    if (!ConfineChangesTo({ProcessRoot()})) {
        GTEST_SKIP() << "no Landlock here: a refused walk of the root is not risked unconfined";
    }
#endif
    touch(tmp / "file.obj");
    WriteIni(
        "[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=2047\r\nDirsToDelete=3\r\n");
    Start();
    main->show();
    const std::pair<std::string, const char*> cases[] = {
#ifdef _WIN32
        {"C:\\", "root of the file system"},
        {"C:", "root of the file system"},
        {"c:/", "root of the file system"},
        {"Z:\\", "root of the file system"},
        {"\\\\?\\C:\\", "root of the file system"},
        {"C:\\windows\\..", "root of the file system"},
        // Win32 would drop the dot or the blank and name the directory itself: never cleaned.
        {tmp.path() + ".", "does not exist"},
        {tmp.path() + " ", "does not exist"},
#else
        {"/", "root of the file system"},    {"//", "root of the file system"},
        {"/./", "root of the file system"},  {tmp.path() + " ", "does not exist"},
#endif
        {tmp / "missing", "does not exist"},
        {tmp / "file.obj", "does not exist"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        Edit()->setText(QString::fromStdString(text));
        BoxSeen box;
        AcceptNextBox(box);
        QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
        EXPECT_EQ(box.title, "Quarnel project cleaner");
        EXPECT_TRUE(box.text.contains(QString::fromStdString(text))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(reason)) << box.text.toStdString();
    }
    EXPECT_EQ(LoggedMessages(logFile), std::vector<std::string>{"Application started"});
    EXPECT_TRUE(exists(tmp / "file.obj"));
}

#ifndef _WIN32
// The lines the log hands on while it is installed, each checked by `accept` as it comes: the
// first it refuses asks the program to end, so that a walk gone astray stops after its entry.
class LinesWatched {
public:
    explicit LinesWatched(std::function<bool(const std::string&)> accept)
        : accept(std::move(accept)) {
        CLog* log = CLog::Instance();
        std::swap(callback, log->callback);
        std::swap(data, log->callbackData);
        log->callback = &Receive;
        log->callbackData = this;
    }
    ~LinesWatched() {
        CLog::Instance()->callback = callback;
        CLog::Instance()->callbackData = data;
    }
    std::vector<std::string> refused;

private:
    static void Receive(void* context, const char* line) {
        auto* self = static_cast<LinesWatched*>(context);
        if (self->callback != nullptr) {
            self->callback(self->data, line);
        }
        const std::string message = LogMessage(line);
        if (!self->accept(message)) {
            if (self->refused.empty()) {
                RequestTermination();
            }
            self->refused.push_back(message);
        }
    }
    std::function<bool(const std::string&)> accept;
    CLog::Callback callback = nullptr;
    void* data = nullptr;
};

TEST_F(FormMainTest, AProjectDirFlippedBetweenTheProjectAndTheRootNeverStartsAWalkOfTheRoot) {
    // Another process of the user's turns the link named as project directory between the
    // project and "/" while Clean is pressed again and again. A walk of "/" would reach the
    // sentinel, which lies in this test's tree (the confinement lets nothing outside it change).
    const std::string proj = tmp / "proj";
    const std::string link = tmp / "ProjectDir";
    touch(tmp / "sentinel/a.obj");
    touch(tmp / "sentinel/CVS/c.obj");
    mkdirp(proj);
    ASSERT_EQ(symlink(proj.c_str(), link.c_str()), 0);
    WriteIni("[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\n"
             "DirsToDelete=2\r\nProjectDir=" +
             link + "\r\n");
    Start();
    main->show();
    const std::string ours = "File " + link + "/a.obj deleted";
    const LinesWatched watched([&](const std::string& line) { return line == ours; });

    std::atomic<bool> flipping{true};
    std::thread flipper([&] {
        const std::string next = link + ".next";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool toRoot = true; flipping && std::chrono::steady_clock::now() < deadline;
             toRoot = !toRoot) {
            unlink(next.c_str());
            if (symlink(toRoot ? "/" : proj.c_str(), next.c_str()) != 0 ||
                rename(next.c_str(), link.c_str()) != 0) {
                return;
            }
        }
    });
    // Every refusal's box is accepted as soon as it is up.
    int boxes = 0;
    QTimer accepter;
    QObject::connect(&accepter, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->accept();
        }
    });
    accepter.start(1);
    int presses = 0;
    int walks = 0;
    for (; presses < 300 && watched.refused.empty() && !Application::TerminationRequested();
         ++presses) {
        touch(proj + "/a.obj");
        QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
        walks += exists(proj + "/a.obj") ? 0 : 1;
    }
    flipping = false;
    flipper.join();
    accepter.stop();

    for (const std::string& line : watched.refused) {
        ADD_FAILURE() << "a line of another walk: " << line;
    }
    EXPECT_TRUE(exists(tmp / "sentinel/a.obj"));
    EXPECT_TRUE(exists(tmp / "sentinel/CVS/c.obj"));
    // Both sides of the flip were met: walks of the project, and the root refused.
    EXPECT_GT(walks, 0) << presses << " presses";
    EXPECT_GT(boxes, 0) << presses << " presses";
    for (const std::string& line : LoggedMessages(logFile)) {
        EXPECT_TRUE(line == "Application started" || line == ours) << line;
    }
}

TEST_F(FormMainTest, AWalkShortOfDescriptorsLogsWhereItStoppedAndSaysInABoxThatItIsIncomplete) {
    const std::string proj = tmp / "proj";
    std::vector<std::string> levels{proj};
    for (int level = 0; level < 6; ++level) {
        levels.push_back(levels.back() + "/d" + std::to_string(level));
    }
    for (const std::string& level : levels) {
        touch(level + "/a.obj");
    }
    WriteIni("[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\nProjectDir=" + proj +
             "\r\n");
    Start();
    main->show();
    BoxSeen box;
    {
        // A few for the walk beside what the windows hold; the box comes once it gave them back.
        const FreeDescriptors few(4);
        AcceptNextBox(box);
        QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
    }
    const std::vector<std::string> messages = LoggedMessages(logFile);
    ASSERT_GE(messages.size(), 2u);
    const std::string& stop = messages.back();
    const std::string prefix = "Failed to open directory " + proj + "/";
    ASSERT_EQ(stop.rfind(prefix, 0), 0u) << stop;
    const std::string suffix = " with status 24";
    ASSERT_TRUE(stop.size() > suffix.size() &&
                stop.compare(stop.size() - suffix.size(), suffix.size(), suffix) == 0)
        << stop;
    const std::string stopped = stop.substr(25, stop.size() - 25 - suffix.size());
    EXPECT_TRUE(exists(stopped + "/a.obj")) << stopped;
    EXPECT_TRUE(exists(levels.back() + "/a.obj"));
    // Every file gone has its line.
    for (const std::string& level : levels) {
        const bool logged = std::find(messages.begin(), messages.end(),
                                      "File " + level + "/a.obj deleted") != messages.end();
        EXPECT_NE(exists(level + "/a.obj"), logged) << level;
    }
    EXPECT_EQ(box.title, "Quarnel project cleaner");
    EXPECT_TRUE(box.text.contains("incomplete")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromStdString(stopped))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromLocal8Bit(std::strerror(EMFILE))))
        << box.text.toStdString();
}
#endif

TEST_F(FormMainTest, SettingsThatCannotBeStoredAtCloseAreReportedInABoxAndTheCloseGoesOn) {
    WriteIni("[Application]\r\nDirsToDelete=1\r\n");
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0); // read-only, which holds for root too
    Start();
    main->show();
    BoxSeen box;
    AcceptNextBox(box);
    EXPECT_TRUE(main->close());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(box.title, "Quarnel project cleaner");
    EXPECT_TRUE(box.text.contains(QString::fromStdString(ini))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("read-only")) << box.text.toStdString();
    EXPECT_EQ(readFile(ini), "[Application]\r\nDirsToDelete=1\r\n");
}

TEST_F(FormMainTest, AProjectDirWithANulByteIsRefusedAsMissing) {
    // What the system would see: the part before the NUL, an existing directory.
    touch(tmp / "proj/file.obj");
    WriteIni("[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\nProjectDir=" +
             (tmp / "proj") + std::string(1, '\0') + "/elsewhere\r\n");
    Start();
    main->show();
    BoxSeen box;
    AcceptNextBox(box);
    QTest::mouseClick(Button("btnClean"), Qt::LeftButton);
    EXPECT_TRUE(box.text.contains("does not exist")) << box.text.toStdString();
    EXPECT_TRUE(exists(tmp / "proj/file.obj"));
    EXPECT_EQ(LoggedMessages(logFile), std::vector<std::string>{"Application started"});
}
