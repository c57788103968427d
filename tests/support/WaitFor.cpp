/*
 * Polls on the calling thread; the check after the loop catches a late success and gives a zero
 * limit one try.
 */
#include "WaitFor.h"

#include <thread>

namespace testtree {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace testtree
