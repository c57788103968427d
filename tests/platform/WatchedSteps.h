#pragma once

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "FileReplaceTesting.h"

// Records the durable steps of the file replacements while it lives (file_replace_testing),
// failing those named in `fail` with the platform's error for a failed write; the watch goes
// with it, also when a test's assertion ends the test early.
class WatchedSteps {
public:
    using Step = file_replace_testing::Step;

    explicit WatchedSteps(std::vector<Step> fail = {}) : fail(std::move(fail)) {
        file_replace_testing::WatchSteps([this](Step step) {
            taken.push_back(step);
            return std::find(this->fail.begin(), this->fail.end(), step) != this->fail.end()
                       ? kWriteError
                       : 0;
        });
    }
    ~WatchedSteps() { file_replace_testing::WatchSteps(nullptr); }
    WatchedSteps(const WatchedSteps&) = delete;
    WatchedSteps& operator=(const WatchedSteps&) = delete;

    std::vector<Step> taken;

private:
#ifdef _WIN32
    static constexpr int kWriteError = 29; // ERROR_WRITE_FAULT
#else
    static constexpr int kWriteError = EIO;
#endif
    const std::vector<Step> fail;
};
