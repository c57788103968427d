// Message boxes fully on the screen, wherever their parent is.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "MessageBoxOnScreen.h"

TEST(MessageBoxOnScreen, AFrameIsMovedInsideByAsLittleAsItTakes) {
    const QRect screen(0, 0, 800, 600);
    const struct {
        QRect frame;
        QPoint expected;
    } cases[] = {
        {{10, 20, 300, 100}, {10, 20}},     // inside: stays
        {{-2, -30, 300, 100}, {0, 0}},      // past the top left
        {{700, 550, 300, 100}, {500, 500}}, // past the bottom right
        {{-50, 10, 900, 100}, {0, 10}},     // wider than the screen: its left edge shows
        {{0, 0, 800, 600}, {0, 0}},         // exactly the screen
    };
    for (const auto& c : cases) {
        const QRect moved = MovedInside(c.frame, screen);
        EXPECT_EQ(moved.topLeft(), c.expected) << c.frame.x() << "," << c.frame.y();
        EXPECT_EQ(moved.size(), c.frame.size());
    }
    // A screen that does not start at 0,0, as a second one.
    EXPECT_EQ(MovedInside({790, 0, 300, 100}, {800, 0, 1024, 768}).topLeft(), QPoint(800, 0));
}

// Qt centres a box over its parent within the screen by its own reckoning of the frame; a box
// placed past the screen's edge (as a wrong reckoning does: MessageBoxOnScreenWinTest) is
// brought back by the application's rule, wherever its main window is.
TEST(MessageBoxOnScreen, ABoxIsFullyOnTheScreenWhereverItWasPlaced) {
    QWidget parent;
    parent.setGeometry(0, 0, 120, 60);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    for (const QPoint& placed : {QPoint(0, 0), QPoint(-40, -2), QPoint(700, 750)}) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quarnel project cleaner"),
                        QStringLiteral("A message long enough to make the box much wider than "
                                       "the window it belongs to"),
                        QMessageBox::Ok, &parent);
        box.move(placed);
        QRect frame;
        QRect available;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() == &box) {
                poll.stop();
                frame = box.frameGeometry();
                available = box.screen()->availableGeometry();
                box.accept();
            }
        });
        poll.start();
        box.exec();
        ASSERT_TRUE(frame.isValid()) << "no box came";
        EXPECT_TRUE(available.contains(frame))
            << "placed at " << placed.x() << "," << placed.y() << ": box at " << frame.x() << ","
            << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
            << available.width() << "x" << available.height();
    }
}
