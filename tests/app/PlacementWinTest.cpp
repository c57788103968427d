// The main window's placement under Qt's Windows platform, in real windows: a start puts the
// window's outer top-left corner where the stored position says, a close stores where it is and
// its outer size, and so starts in a row store the same four numbers.
#include <windows.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "CLog.h"
#include "FormMain.h"
#include "IniValue.h"
#include "WinTree.h"

using namespace wintree;

// The stored numbers are Qt's device-independent pixels; the native window's (at 144 or 192
// dots per inch, Qt scales by 1.5 or 2) are compared after the scale factor.
TEST(PlacementWin, ThreeStartsInARowStoreTheSamePlaceAndTheOuterSize) {
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        GTEST_SKIP() << "no native windows here (Wine without an X display)";
    }
    // Staying on top changes the window's styles once more at the start.
    for (const char* onTop : {"0", "1"}) {
        SCOPED_TRACE(std::string("AlwaysOnTop=") + onTop);
        TempDir tmp;
        const std::string exe = tmp.dir() + "quarnel-clean.exe";
        const std::string ini = tmp.dir() + "quarnel-clean.ini";
        Touch(ini, "[frmMain]\r\nAppWidth=350\r\nAppHeight=300\r\nAppPositionX=30\r\n"
                   "AppPositionY=30\r\nAlwaysOnTop=" +
                       std::string(onTop) + "\r\n");
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            RECT outer{};
            qreal scale = 1;
            {
                TfrmMain main(exe);
                main.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
                scale = main.devicePixelRatioF();
                const auto hwnd = reinterpret_cast<HWND>(main.winId());
                ASSERT_NE(GetWindowRect(hwnd, &outer), 0);
                // Where the stored 30,30 puts it, to the nearest pixel the scale allows.
                EXPECT_LE(std::abs(outer.left - 30 * scale), scale / 2 + 0.5) << outer.left;
                EXPECT_LE(std::abs(outer.top - 30 * scale), scale / 2 + 0.5) << outer.top;
                main.close();
                CLog::Destroy();
            }
            const std::string stored = ReadAll(ini);
            EXPECT_EQ(testtree::IniValue(stored, "AppPositionX"), "30");
            EXPECT_EQ(testtree::IniValue(stored, "AppPositionY"), "30");
            EXPECT_EQ(testtree::IniValue(stored, "AppWidth"),
                      std::to_string(std::lround((outer.right - outer.left) / scale)));
            EXPECT_EQ(testtree::IniValue(stored, "AppHeight"),
                      std::to_string(std::lround((outer.bottom - outer.top) / scale)));
        }
    }
}
