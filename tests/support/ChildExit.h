#pragma once

#include <unistd.h>

// The coverage build's (make coverage) writer of gcov's counters; a weak reference, so null in
// every other build.
extern "C" void __gcov_dump(void) __attribute__((weak)); // NOLINT(bugprone-reserved-identifier)

namespace testtree {

// Ends a forked child as _exit does (nothing of the parent's runs a second time), but first
// writes what a coverage build counted in it: the map then shows the paths that only children
// run (a full disk, a mount namespace).
[[noreturn]] inline void ExitChild(int status) {
    if (__gcov_dump != nullptr) {
        __gcov_dump();
    }
    _exit(status);
}

} // namespace testtree
