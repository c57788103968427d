// The test helpers' own test: what a test run in a process of its own reports reaches the test
// that ran it.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Confine.h"
#include "FreshProcess.h"
#include "TempTree.h"

namespace {

// The result GoogleTest's JSON report at `report` gives the test `name`, "" when it has none.
std::string ResultOf(const std::string& report, const std::string& name) {
    const std::string text = testtree::readFile(report);
    const auto at = text.find("\"name\": \"" + name + "\"");
    const std::string key = "\"result\": \"";
    const auto result = at == std::string::npos ? at : text.find(key, at);
    if (result == std::string::npos) {
        return "";
    }
    const auto begin = result + key.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

// Points this process's standard output (and so a child's) at `path` while it lives.
class OutputAside {
public:
    explicit OutputAside(const std::string& path) {
        std::fflush(stdout);
        kept = dup(1);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        close(file);
    }
    ~OutputAside() {
        std::fflush(stdout);
        dup2(kept, 1);
        close(kept);
    }
    OutputAside(const OutputAside&) = delete;
    OutputAside& operator=(const OutputAside&) = delete;

private:
    int kept = -1;
};

} // namespace

// Run only by the test below (disabled for every other run): two tests, so that each goes on in a
// process of its own, where one skips and one passes, each confined as a deleting test is.
TEST(FreshProcessProbe, DISABLED_SkipsAlone) {
    if (testtree::RanInAFreshProcess()) {
        return;
    }
    const testtree::TempDir tmp;
    testtree::SandboxIn(tmp.path());
    GTEST_SKIP() << "as a test that cannot run here";
}

TEST(FreshProcessProbe, DISABLED_PassesAlone) {
    if (testtree::RanInAFreshProcess()) {
        return;
    }
    const testtree::TempDir tmp;
    testtree::SandboxIn(tmp.path());
    SUCCEED();
}

TEST(FreshProcess, ASkipThereIsASkipHereAndAPassAPass) {
    // The flag reaches the processes of their own through the environment.
#ifdef _WIN32
    _putenv_s("GTEST_ALSO_RUN_DISABLED_TESTS", "1");
#else
    setenv("GTEST_ALSO_RUN_DISABLED_TESTS", "1", 1);
#endif
    const std::string report = testtree::ProcessRoot() + "/probe.json";
    {
        // The runs' own summaries stay out of this test's output, where CTest would take their
        // "[  SKIPPED ]" for this test's.
        const OutputAside aside(testtree::ProcessRoot() + "/probe.out");
        testtree::RunAloneInANewProcess("FreshProcessProbe.*", report);
    }
    EXPECT_EQ(ResultOf(report, "DISABLED_SkipsAlone"), "SKIPPED");
    EXPECT_EQ(ResultOf(report, "DISABLED_PassesAlone"), "COMPLETED");
}
