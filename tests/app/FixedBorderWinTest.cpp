// The main window's fixed border under Qt's Windows platform, in a real window: no sizing frame,
// and the maximize box still maximizes.
#include <windows.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "FormMain.h"
#include "WinTree.h"

using namespace wintree;

namespace {

LONG_PTR StyleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_STYLE);
}

} // namespace

TEST(FixedBorderWin, TheMainWindowHasNoSizingFrameAndStillMaximizes) {
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        GTEST_SKIP() << "no native windows here (Wine without an X display)";
    }
    TempDir tmp;
    TfrmMain main(tmp.dir() + "quarnel-clean.exe");
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const auto hwnd = reinterpret_cast<HWND>(main.winId());
    EXPECT_EQ(StyleOf(hwnd) & WS_THICKFRAME, 0) << "the border can be dragged";
    EXPECT_NE(StyleOf(hwnd) & WS_MAXIMIZEBOX, 0) << "no maximize box";
    const QRect restored = main.frameGeometry();

    // The maximize box's command, as a click on it sends it.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.isMaximized(); }, 5000))
        << "not maximized; state " << main.windowState().toInt();
    EXPECT_NE(IsZoomed(hwnd), FALSE);
    EXPECT_GT(main.frameGeometry().width(), restored.width());
    EXPECT_EQ(StyleOf(hwnd) & WS_THICKFRAME, 0);

    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isMaximized(); }, 5000));
    EXPECT_EQ(main.frameGeometry().size(), restored.size());
    ShowWindow(hwnd, SW_MAXIMIZE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.isMaximized(); }, 5000));
    EXPECT_EQ(StyleOf(hwnd) & WS_THICKFRAME, 0);
    main.close();
}
