#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs a piece of code in a forked child and stops it before each of its file-system system calls
// (the calls of kCalls in StepSupervisor.cpp: opens, listings, looks, removals, renames, makes,
// link reads and writes), so that a test can change the tree at exactly that moment and let it
// go on.
//
// The stop is a seccomp user notification, not ptrace: the kernel's filter stops the child only
// at the calls named, so the thousands of other calls (memory, the sanitizers' own) cost
// nothing and the count of a run does not depend on the build; and the tracer slot stays free,
// so LeakSanitizer and a debugger can still attach to the child. The call is stopped on entry:
// what is done at the stop of step k happens after step k - 1 has returned and before step k
// runs, which covers every gap between two calls.
namespace adversary {

// Whether this kernel and architecture let a child be stepped; `why` says what is missing.
bool SteppingAvailable(std::string& why);

struct SteppedRun {
    // The file-system calls the child made (each one a step).
    int calls = 0;
    // Whether the child ended within the deadline (it is killed otherwise).
    bool ended = false;
    // The child's wait status.
    int status = 0;
    // The call stopped at step k, as "openat(5</p/project>, \"src\", ...)"; "" when the child
    // ended before it.
    std::string stopCall;
    // Calls refused because they removed or renamed in a directory outside `within`, or opened
    // an entry of such a directory from its descriptor (a walk going down there): the child got
    // EPERM for each, so that a walk led outside goes no further.
    std::vector<std::string> outside;
    // Every call, numbered, when `trace` is set.
    std::vector<std::string> trace;
};

// Forks; the child installs the filter and runs `body`, then ends with status 0. Before the
// child's call number `k` (1-based; 0 stops nowhere) runs, `atStop` runs in this process.
SteppedRun RunStepped(const std::function<void()>& body, int k, const std::function<void()>& atStop,
                      const std::string& within, std::chrono::milliseconds deadline, bool trace);

} // namespace adversary
