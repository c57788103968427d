// The tests' hook into the trash move, for both platforms' move.
#include "RecycleTesting.h"

#include <utility>

namespace recycle_testing {

namespace {

std::function<void(Moment, DirRef, const std::string&)>& SwapHook() {
    static std::function<void(Moment, DirRef, const std::string&)> hook;
    return hook;
}

} // namespace

void SetSwapHook(std::function<void(Moment, DirRef, const std::string&)> hook) {
    SwapHook() = std::move(hook);
}

void ReachMoment(Moment moment, DirRef dir, const std::string& name) {
    if (SwapHook()) {
        SwapHook()(moment, dir, name);
    }
}

} // namespace recycle_testing
