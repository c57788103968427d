#include "FreshProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildExit.h"
#include "TempTree.h"

namespace testtree {

void RunAloneInANewProcess(const std::string& name, const std::string& report) {
    const std::string filter = "--gtest_filter=" + name;
    const std::string output = "--gtest_output=json:" + report;
    // This process may be confined to its root already, and so is the new one: its own root
    // has to lie beneath this one.
    const std::string tmpdir = "TMPDIR=" + ProcessRoot();
    std::vector<char*> env;
    for (char** var = environ; *var != nullptr; ++var) {
        if (std::strncmp(*var, "TMPDIR=", 7) != 0) {
            env.push_back(*var);
        }
    }
    env.push_back(const_cast<char*>(tmpdir.c_str()));
    env.push_back(nullptr);
    const char* argv[] = {"/proc/self/exe", filter.c_str(), "--gtest_brief=1", output.c_str(),
                          nullptr};

    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr,
                                    const_cast<char**>(argv), env.data());
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start a process for " << name << ": " << std::strerror(spawned);
        return;
    }
    int status = 0;
    // Past its own test's deadline (TestDeadline.h), which ends a hang in a test; this one ends
    // a hang before its tests start.
    if (!EndedWithin(child, std::chrono::seconds(200), status)) {
        ADD_FAILURE() << "the process for " << name << " still ran after 200 s, and was ended";
    } else if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "ended by signal " << WTERMSIG(status) << " in a process of its own";
    } else if (WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "failed in a process of its own (exit code " << WEXITSTATUS(status) << ")";
    }
}

} // namespace testtree
