#pragma once

#include <functional>
#include <string>

#include "DirRef.h"

// Hooks for the tests and benchmarks of the trash move; the program never calls them.
namespace recycle_testing {

// Called by a move of a RecycleSession with the directory and the entry's name: once before the
// entry is looked at, and (Linux) once between that look and the move itself, so that a test can
// put something else under the name at either moment. Empty (the default): not called.
enum class Moment { BeforeLook, BeforeMove };
void SetSwapHook(std::function<void(Moment, DirRef, const std::string&)> hook);

// For the move itself: calls the hook, when one is set, at `moment`.
void ReachMoment(Moment moment, DirRef dir, const std::string& name);

// Leaves out the flush of End(), so that its cost can be measured. Off at start.
void SkipFlush(bool skip);

// How many flushes End() made since the start.
int Flushes();

} // namespace recycle_testing
