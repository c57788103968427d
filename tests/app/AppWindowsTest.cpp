// When the program's windows, icon and dialogs are made: at once, or after the main window's
// first paint, with the actions that open the dialogs disabled until then.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <fstream>

#include <gtest/gtest.h>

#include "AppWindows.h"
#include "CLog.h"
#include "DeferredIconStyle.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "FreshProcess.h"
#ifdef _WIN32
#include "WinTree.h"
#else
#include "TempTree.h"
#endif

namespace {
std::string ExeIn(const auto& tmp) {
#ifdef _WIN32
    return wintree::U8(tmp / "quarnel-clean.exe");
#else
    return tmp / "quarnel-clean";
#endif
}

// Whether this process has loaded one of Qt's image format plugins (Linux: its mapped files).
[[maybe_unused]] bool ImageFormatPluginLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/imageformats/") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool ActionsEnabled() {
    for (const char* name : {"actShowSettings", "actShowAbout", "actShowLog"}) {
        const auto* action = frmMain->findChild<QAction*>(QLatin1String(name));
        if (action == nullptr || !action->isEnabled()) {
            return false;
        }
    }
    return true;
}
// The log window's lines without their time stamps, oldest first.
QStringList LoggedMessages(TfrmLog& window) {
    window.show();
    window.tmrUpdateTimer();
    const auto* list = window.findChild<QListView*>(QStringLiteral("ListView"));
    QStringList messages;
    for (int row = 0; list != nullptr && row < list->model()->rowCount(); ++row) {
        messages.append(list->model()->index(row, 0).data().toString().mid(CLog::kPrefixLength));
    }
    window.hide();
    return messages;
}
} // namespace

TEST(AppWindows, DialogsAndIconFollowTheFirstPaintWhenAskedAndTheWayToThemOpensThen) {
#ifdef _WIN32
    wintree::TempDir tmp;
#else
    testtree::TempDir tmp;
#endif
    QApplication::setWindowIcon(QIcon());
    {
        const AppWindows windows(ExeIn(tmp), AppWindows::Dialogs::AfterFirstPaint);
        ASSERT_NE(frmMain, nullptr);
        EXPECT_EQ(frmLog, nullptr);
        EXPECT_EQ(frmSettings, nullptr);
        EXPECT_EQ(frmAbout, nullptr);
        EXPECT_FALSE(ActionsEnabled());
        EXPECT_TRUE(QApplication::windowIcon().isNull());
        QCoreApplication::processEvents(); // nothing comes before the window paints
        EXPECT_EQ(frmAbout, nullptr);

        windows.Main().show();
        // Logged while no log window exists: the start at the show, and a line after it.
        CLog::Instance()->Log("before the log window");
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return frmSettings != nullptr && frmAbout != nullptr && frmLog != nullptr; },
            10000))
            << "no dialogs or log window after the first paint";
        CLog::Instance()->Log("after it");
        EXPECT_EQ(LoggedMessages(*frmLog),
                  QStringList({"Application started", "before the log window", "after it"}));
        EXPECT_EQ(frmSettings->parentWidget(), frmMain);
        EXPECT_EQ(frmAbout->parentWidget(), frmMain);
        EXPECT_TRUE(ActionsEnabled());
        EXPECT_FALSE(frmMain->windowIcon().isNull());
        EXPECT_FALSE(frmLog->windowIcon().isNull());
        frmMain->close();
    }
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(frmSettings, nullptr);
    EXPECT_EQ(frmAbout, nullptr);
    EXPECT_EQ(frmLog, nullptr);

    // At once: everything is there before any event.
    const AppWindows windows(ExeIn(tmp));
    EXPECT_NE(frmSettings, nullptr);
    EXPECT_NE(frmAbout, nullptr);
    EXPECT_TRUE(ActionsEnabled());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

// The application's style reads the menu bar's extension arrow only when it is drawn: making
// the main window's menu bar loads none of Qt's image format plugins, and the arrow, once asked
// for, is the base style's own.
TEST(AppWindows, AMenuBarIsMadeWithoutReadingItsExtensionArrow) {
    if (testtree::RanInAFreshProcess()) {
        return;
    }
    const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
    ASSERT_NE(dynamic_cast<const DeferredIconStyle*>(QApplication::style()), nullptr);
    ASSERT_NE(style->baseStyle(), nullptr);
#ifndef _WIN32
    ASSERT_FALSE(ImageFormatPluginLoaded()) << "loaded before the test";
#endif
    QMainWindow window;
    auto* bar = new QMenuBar(&window);
    window.setMenuBar(bar);
    bar->addMenu(QStringLiteral("&File"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
#ifndef _WIN32
    EXPECT_FALSE(ImageFormatPluginLoaded()) << "a menu bar read its extension arrow";
#endif
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = style->standardIcon(which, nullptr, bar);
        const QIcon own = style->baseStyle()->standardIcon(which, nullptr, bar);
        ASSERT_FALSE(own.isNull());
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(deferred.availableSizes(), own.availableSizes());
        EXPECT_EQ(deferred.pixmap(16, 16).toImage(), own.pixmap(16, 16).toImage());
    }
#ifndef _WIN32
    EXPECT_TRUE(ImageFormatPluginLoaded()) << "the check above cannot see a plugin load";
#endif
}
