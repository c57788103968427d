// GoogleTest entry for the test programs without a QApplication.
#include <gtest/gtest.h>

#include "TestDeadline.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // As the Qt programs have it (QtTestMain.cpp): long before CTest's timeout.
    testtree::GiveEveryTestADeadline(std::chrono::seconds(120));
    return RUN_ALL_TESTS();
}
