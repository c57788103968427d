#pragma once

#include <string>

namespace testtree {

// For a test whose subject keeps state for the whole process (a flag set at the first show of a
// main window), so that the test must be the first one its process runs. When this process runs
// other tests too, runs the current test again in a new process of this program that runs it
// alone, with that process's output in this one's; a failure there is a failure of this test, a
// skip there a skip of this one.
// Returns true when it did so, and the test then returns at once; false when this process runs
// the test alone (as under CTest), and the test goes on here.
bool RanInAFreshProcess();

// Runs the test `name` alone in a new process of this program as RanInAFreshProcess does, its
// failure a failure and its skip a skip of the current test.
void RunAsThisTestInANewProcess(const std::string& name);

// The platform's part of RanInAFreshProcess (FreshProcessPosix.cpp, FreshProcessWin.cpp): runs the
// test `name` ("Suite.Test") alone in a new process of this program, with that process's output
// in this one's and its report in JSON at `report`, and waits for it; a process that cannot be
// started, or whose test fails, fails the current test.
void RunAloneInANewProcess(const std::string& name, const std::string& report);

} // namespace testtree
