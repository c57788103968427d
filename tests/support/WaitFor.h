#pragma once

#include <chrono>
#include <functional>

namespace testtree {

// Polls `condition` every 20 ms until it holds or `limit` has passed; its last answer.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

} // namespace testtree
