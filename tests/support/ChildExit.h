#pragma once

#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#endif

#include <chrono>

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
// Waits up to `limit` for the forked child `child` to end, with its wait status in `status`;
// true when it ended. The child's pidfd becomes readable when it ends, so the wait is for that
// and nothing else. A child that still runs then (or whose pidfd cannot be had) is killed and
// reaped, and false is returned: a test that waits on a child that hangs fails, not stalls.
inline bool EndedWithin(pid_t child, std::chrono::milliseconds limit, int& status) {
    // By its system call: this glibc's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int got = poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (got >= 0 || errno != EINTR) {
                ended = got > 0;
                break;
            }
        }
        close(pidfd);
    }
    if (!ended) {
        kill(child, SIGKILL);
    }
    waitpid(child, &status, 0);
    return ended;
}
#else
// Waits up to `limit` for the process `process` to end, with its exit code in `code`; true when
// it ended. A process that still runs then is ended (exit code 99, which no test expects) and
// waited for, and false is returned: a test that waits on a process that hangs fails, not
// stalls, and reads what the process left only once it is gone.
inline bool EndedWithin(HANDLE process, std::chrono::milliseconds limit, DWORD& code) {
    const bool ended =
        WaitForSingleObject(process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 10000);
    }
    code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return ended;
}
#endif

} // namespace testtree
