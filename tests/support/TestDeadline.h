#pragma once

#include <chrono>

namespace testtree {

// Gives every test of this process a deadline of its own, well before CTest's timeout: a test
// that still runs after `limit` (a dialog that no Qt timer reaches, a native one say, or a wait
// without an end) ends the process with a failure that names the test and what it was waiting
// in. Call once, after testing::InitGoogleTest.
void GiveEveryTestADeadline(std::chrono::seconds limit);

} // namespace testtree
