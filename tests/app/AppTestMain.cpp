// GoogleTest entry for the main window's tests: the program's own application object.
#include <gtest/gtest.h>

#include "Application.h"
#include "TestDeadline.h"

#ifdef QC_OWN_DESKTOP
#include "OwnDesktopWin.h"
#include "WinTree.h"
#endif

int main(int argc, char** argv) {
#ifdef QC_OWN_DESKTOP
    // Native windows under Wine, on the display this run was given.
    if (wintree::RunningUnderWine() && !OnADesktopOfItsOwn()) {
        return RunOnADesktopOfItsOwn();
    }
#endif
    // Offscreen unless told otherwise (Wine hands QT_* variables on only as WINEQT_*).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Application app(argc, argv);
    app.Title = QStringLiteral("Quarnel project cleaner");
    testing::InitGoogleTest(&argc, argv);
    // Long before CTest's timeout (300 s), and past the longest test's own waits.
    testtree::GiveEveryTestADeadline(std::chrono::seconds(120));
    return RUN_ALL_TESTS();
}
