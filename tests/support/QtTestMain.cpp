// GoogleTest entry for test programs that need a QApplication (offscreen unless told otherwise).
#include <QApplication>
#include <gtest/gtest.h>

#include "TestDeadline.h"

int main(int argc, char** argv) {
    // Offscreen unless told otherwise (Wine hands QT_* variables on only as WINEQT_*).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // Long before CTest's timeout (300 s), and past the longest test's own waits.
    testtree::GiveEveryTestADeadline(std::chrono::seconds(120));
    return RUN_ALL_TESTS();
}
