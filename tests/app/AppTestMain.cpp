// GoogleTest entry for the main window's tests: the program's own application object.
#include <cstdlib>
#include <gtest/gtest.h>

#include "Application.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application app(argc, argv);
    app.Title = QStringLiteral("Quarnel project cleaner");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
