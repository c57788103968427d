#include "FreshProcess.h"

#include <string>

#include <gtest/gtest.h>

namespace testtree {

bool RanInAFreshProcess() {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1) {
        return false;
    }
    const testing::TestInfo& test = *unit.current_test_info();
    RunAloneInANewProcess(std::string(test.test_suite_name()) + "." + test.name());
    return true;
}

} // namespace testtree
