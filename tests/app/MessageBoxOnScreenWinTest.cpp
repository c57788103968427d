// A message box over the main window at the screen's top left, in real windows under Qt's
// Windows platform, where the system's frames are what Qt has to reckon with.
#include <windows.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "FormMain.h"
#include "WinTree.h"

using namespace wintree;

TEST(MessageBoxOnScreenWin, ABoxOverTheMainWindowAtTheTopLeftIsFullyOnTheScreen) {
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        GTEST_SKIP() << "no native windows here (Wine without an X display)";
    }
    TempDir tmp;
    TfrmMain main(tmp.dir() + "quarnel-clean.exe");
    main.move(0, 0);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QRect frame;
    QRect available;
    RECT system{};
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->isVisible()) {
                return;
            }
            poll.stop();
            // The box is brought inside once the loop turns: wait for that, within a deadline,
            // and keep what was seen last either way: the assertions below judge it.
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    frame = box->frameGeometry();
                    available = box->screen()->availableGeometry();
                    GetWindowRect(reinterpret_cast<HWND>(box->winId()), &system);
                    return available.contains(frame) && system.left >= available.left() &&
                           system.top >= available.top();
                },
                5000));
            box->accept();
        }
    });
    poll.start();
    QMessageBox::warning(&main, QStringLiteral("Quarnel project cleaner"),
                         QStringLiteral("A message long enough to make the box wider than the "
                                        "main window it belongs to, and then some more words"));
    ASSERT_TRUE(frame.isValid()) << "no box came";
    EXPECT_TRUE(available.contains(frame)) << "box at " << frame.x() << "," << frame.y() << " "
                                           << frame.width() << "x" << frame.height();
    // The system's window rectangle: under Wine, Qt's frame geometry leaves out borders that
    // only a real Windows draws invisible.
    EXPECT_GE(system.left, available.left()) << "the system's frame at " << system.left;
    EXPECT_GE(system.top, available.top()) << "the system's frame at " << system.top;
}
