#include "FreshProcess.h"

#include <string>

#include <gtest/gtest.h>

#include "TempTree.h"

namespace testtree {

namespace {

// The report of a run alone, as GoogleTest writes it with --gtest_output=json: a test that
// skipped there has the result "SKIPPED", and its process exits with 0 as on a pass.
bool ReportsASkip(const std::string& report) {
    return readFile(report).find("\"result\": \"SKIPPED\"") != std::string::npos;
}

// A skip of the run alone is this test's skip, with the reason the run printed above.
void TakeItsSkip(const std::string& report) {
    if (ReportsASkip(report)) {
        GTEST_SKIP() << "skipped in a process of its own (the reason is above)";
    }
}

} // namespace

void RunAsThisTestInANewProcess(const std::string& name) {
    static int runs = 0;
    const std::string report = ProcessRoot() + "/fresh-process-" + std::to_string(++runs) + ".json";
    // Made here: the new process, confined to a root of its own, may write to a file outside it
    // but not create one.
    touch(report);
    RunAloneInANewProcess(name, report);
    TakeItsSkip(report);
}

bool RanInAFreshProcess() {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1) {
        return false;
    }
    const testing::TestInfo& test = *unit.current_test_info();
    RunAsThisTestInANewProcess(std::string(test.test_suite_name()) + "." + test.name());
    return true;
}

} // namespace testtree
