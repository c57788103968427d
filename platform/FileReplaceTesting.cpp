// The tests' watch over the file replacement's durable steps, for both platforms' replacement.
#include "FileReplaceTesting.h"

#include <mutex>

namespace file_replace_testing {

namespace {

std::mutex watchMutex;
StepWatch stepWatch;

} // namespace

void WatchSteps(StepWatch watch) {
    const std::lock_guard<std::mutex> lock(watchMutex);
    stepWatch = std::move(watch);
}

int AnswerStep(Step step) {
    const std::lock_guard<std::mutex> lock(watchMutex);
    return stepWatch ? stepWatch(step) : 0;
}

} // namespace file_replace_testing
