// Return on a focused button in real windows under Qt's Windows platform, with the system's own
// key input: after a message box closed with Return, the next Return presses the focused button
// of the window below once, and a Return held down (repeated key-down messages) presses it once.
#include <windows.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ButtonKeys.h"

namespace {

// The system's key input, as a keyboard gives it.
bool Key(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return SendInput(1, &input, sizeof input) == 1;
}

class ButtonKeysWin : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("windows")) {
            GTEST_SKIP() << "no native windows here (Wine without an X display)";
        }
        ButtonKeys::Install();
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Clean"), &window);
        layout->addWidget(button);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);
    }

    QWidget window;
    QPushButton* button = nullptr;
    int pressed = 0;
};

} // namespace

TEST_F(ButtonKeysWin, AfterAMessageBoxClosedWithReturnTheNextReturnPressesTheFocusedButton) {
    // Return goes down once the box is up and active, and comes up after it has gone, as a
    // user's key does.
    bool boxSeen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && QApplication::activeWindow() == box) {
            poll.stop();
            boxSeen = true;
            Key(VK_RETURN, true);
        }
    });
    poll.start();
    QMessageBox::information(&window, QStringLiteral("Quarnel project cleaner"),
                             QStringLiteral("Done."));
    ASSERT_TRUE(boxSeen) << "no box came";
    ASSERT_TRUE(Key(VK_RETURN, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
    ASSERT_TRUE(button->hasFocus());

    ASSERT_TRUE(Key(VK_RETURN, true));
    ASSERT_TRUE(Key(VK_RETURN, false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pressed >= 1; }, 5000))
        << "the Return after the box pressed nothing";
    // The key's release is the last of its messages: once it is seen, no press is pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetAsyncKeyState(VK_RETURN) >= 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed, 1);
}

TEST_F(ButtonKeysWin, ReturnHeldDownPressesTheFocusedButtonOnce) {
    for (int repeat = 0; repeat < 4; ++repeat) {
        ASSERT_TRUE(Key(VK_RETURN, true)); // the keyboard's auto-repeat: key-down again and again
    }
    ASSERT_TRUE(Key(VK_RETURN, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed >= 1; }, 5000)) << "Return pressed nothing";
    // A release posted after the key-downs: once the loop has seen the key up, every key-down
    // before it has been handled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MSG message{};
            return PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) == 0;
        },
        5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed, 1);
}
