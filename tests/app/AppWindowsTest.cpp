// When the program's windows, icon and dialogs are made: at once, or after the main window's
// first paint, with the actions that open the dialogs disabled until then.
#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "AppWindows.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"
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

bool ActionsEnabled() {
    for (const char* name : {"actShowSettings", "actShowAbout"}) {
        const auto* action = frmMain->findChild<QAction*>(QLatin1String(name));
        if (action == nullptr || !action->isEnabled()) {
            return false;
        }
    }
    return true;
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
        ASSERT_NE(frmLog, nullptr);
        EXPECT_EQ(frmSettings, nullptr);
        EXPECT_EQ(frmAbout, nullptr);
        EXPECT_FALSE(ActionsEnabled());
        EXPECT_TRUE(QApplication::windowIcon().isNull());
        QCoreApplication::processEvents(); // nothing comes before the window paints
        EXPECT_EQ(frmAbout, nullptr);

        windows.Main().show();
        EXPECT_TRUE(QTest::qWaitFor([] { return frmSettings != nullptr && frmAbout != nullptr; },
                                    10000))
            << "no dialogs after the first paint";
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
