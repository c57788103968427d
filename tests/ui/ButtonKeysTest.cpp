// Return and Enter on a focused button, whatever style and platform theme the run has.
#include "ButtonKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ButtonKeys, ReturnAndEnterPressTheFocusedButtonOnceAndNothingElse) {
    ButtonKeys::Install();
    ButtonKeys::Install(); // once is enough; a second call adds no second press
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* plain = new QPushButton(QStringLiteral("Clear"), &window);
    auto* disabled = new QPushButton(QStringLiteral("Off"), &window);
    layout->addWidget(field);
    layout->addWidget(plain);
    layout->addWidget(disabled);
    plain->setAutoDefault(false);
    disabled->setEnabled(false);
    int pressed = 0;
    QObject::connect(plain, &QPushButton::clicked, [&pressed] { ++pressed; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    plain->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    QTest::keyClick(plain, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed, 2);
    // A key meant for another widget presses nothing.
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(pressed, 2);
    // Space still presses it, as the style has it.
    plain->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plain, Qt::Key_Space);
    EXPECT_EQ(pressed, 3);
}

// In a dialog, Return on a focused button that is not the default presses that one, not the
// default.
TEST(ButtonKeys, InADialogTheFocusedButtonIsPressedNotTheDefault) {
    ButtonKeys::Install();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* other = new QPushButton(QStringLiteral("Other"), &dialog);
    layout->addWidget(ok);
    layout->addWidget(other);
    ok->setDefault(true);
    other->setAutoDefault(false);
    int okPressed = 0, otherPressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&okPressed] { ++okPressed; });
    QObject::connect(other, &QPushButton::clicked, [&otherPressed] { ++otherPressed; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    other->setFocus(Qt::TabFocusReason);
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(otherPressed, 1);
    EXPECT_EQ(okPressed, 0);
    EXPECT_TRUE(dialog.isVisible());
}

// A shown window with one focused button, counting its clicks.
struct FocusedButton {
    FocusedButton() {
        ButtonKeys::Install();
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Clean"), &window);
        layout->addWidget(button);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        window.show();
        QApplication::setActiveWindow(&window);
        shown = QTest::qWaitForWindowActive(&window);
        button->setFocus(Qt::TabFocusReason);
    }
    QWidget window;
    QPushButton* button = nullptr;
    int pressed = 0;
    bool shown = false;
};

// Return held down: the key's auto-repeat, as X11 sends it (a repeated release and press) and as
// Windows does (repeated presses), clicks the focused button once.
TEST(ButtonKeys, ReturnHeldDownClicksOnce) {
    FocusedButton focused;
    ASSERT_TRUE(focused.shown);
    QPushButton* button = focused.button;
    int& pressed = focused.pressed;

    const auto send = [button](QEvent::Type type, bool autoRepeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
        QApplication::sendEvent(button, &key);
    };
    struct Case {
        const char* name;
        std::vector<std::pair<QEvent::Type, bool>> keys;
    };
    const Case cases[] = {
        {"X11",
         {{QEvent::KeyPress, false},
          {QEvent::KeyRelease, true},
          {QEvent::KeyPress, true},
          {QEvent::KeyRelease, true},
          {QEvent::KeyPress, true},
          {QEvent::KeyRelease, false}}},
        {"Windows",
         {{QEvent::KeyPress, false},
          {QEvent::KeyPress, true},
          {QEvent::KeyPress, true},
          {QEvent::KeyRelease, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressed = 0;
        for (const auto& [type, autoRepeat] : c.keys) {
            send(type, autoRepeat);
        }
        EXPECT_EQ(pressed, 1);
    }
}

TEST(ButtonKeys, APressMarkedAsARepeatLongAfterTheLastOneIsAPressOfItsOwn) {
    // Qt's Windows platform marks the first press after one whose release it never saw (a
    // message box closed by that press) as a repeat: that Enter must still press the button,
    // while a repeat that follows its press closely is the key held down.
    FocusedButton focused;
    ASSERT_TRUE(focused.shown);
    QPushButton* button = focused.button;
    int& pressed = focused.pressed;

    const auto press = [button](quint64 at, bool autoRepeat) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                      autoRepeat);
        key.setTimestamp(at);
        QApplication::sendEvent(button, &key);
    };
    press(10'000, false); // the press that closed the dialog, its release never seen
    EXPECT_EQ(pressed, 1);
    press(14'000, true); // the next Enter, four seconds later
    EXPECT_EQ(pressed, 2);
    press(14'500, true); // held down: the first repeat after the delay
    press(14'533, true);
    EXPECT_EQ(pressed, 2);
}

} // namespace
