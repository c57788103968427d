#pragma once

#include <unistd.h>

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

} // namespace testtree
