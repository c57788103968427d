// GoogleTest entry for the main window's tests: the program's own application object.
#include <gtest/gtest.h>

#include "Application.h"

int main(int argc, char** argv) {
    // Offscreen unless told otherwise (Wine hands QT_* variables on only as WINEQT_*).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Application app(argc, argv);
    app.Title = QStringLiteral("Quarnel project cleaner");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
