// GoogleTest entry for the main window's tests: the program's own application object.
#include <gtest/gtest.h>

#include "Application.h"
#include "TestDeadline.h"

int main(int argc, char** argv) {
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
