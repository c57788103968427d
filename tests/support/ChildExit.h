#pragma once

#include <unistd.h>

#ifndef _WIN32
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#endif

#ifdef QC_COVERAGE
// gcov's writer of the counters, in the coverage build (make coverage) only.
extern "C" void __gcov_dump(void); // NOLINT(bugprone-reserved-identifier)
#endif

namespace testtree {

// Ends a forked child as _exit does (nothing of the parent's runs a second time), but first
// writes what a coverage build counted in it: the map then shows the paths that only children
// run (a full disk, a mount namespace).
[[noreturn]] inline void ExitChild(int status) {
#ifdef QC_COVERAGE
    __gcov_dump();
#endif
    _exit(status);
}

#ifndef _WIN32
// Waits up to about `limit` for the forked child `child` to end, polling every 10 ms, with its
// wait status in `status`; true when it ended. A child that still runs then is killed and
// reaped, and false is returned: a test that waits on a child that hangs fails, not stalls.
inline bool EndedWithin(pid_t child, std::chrono::milliseconds limit, int& status) {
    pid_t done = 0;
    for (auto i = limit.count() / 10; i > 0 && done == 0; --i) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) {
            usleep(10000);
        }
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return true;
}
#endif

} // namespace testtree
