#include "TestDeadline.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace testtree {

namespace {

// What the watchdog and the listener share. The watchdog thread keeps its own reference: it
// still waits when the listener goes with the end of the process.
struct Watched {
    std::mutex mutex;
    std::condition_variable changed;
    std::string name;
    std::chrono::steady_clock::time_point end;
    bool armed = false;
};

// Only prints and ends the process: nothing of the test's own thread (its widgets) may be
// touched from here.
void Watch(const std::shared_ptr<Watched>& watched, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(watched->mutex);
    for (;;) {
        if (!watched->armed) {
            watched->changed.wait(lock);
        } else if (watched->changed.wait_until(lock, watched->end) == std::cv_status::timeout &&
                   watched->armed && std::chrono::steady_clock::now() >= watched->end) {
            const char* name = watched->name.c_str();
            std::fprintf(stderr,
                         "%s: still running after %lld s, ended here. It waits in a loop that "
                         "none of its checks reaches (a native dialog in place of Qt's, or a "
                         "wait without a deadline)\n[  FAILED  ] %s\n",
                         name, static_cast<long long>(limit.count()), name);
            std::fflush(stderr);
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
}

// Arms the watchdog at each test's start and disarms it at its end.
class Deadline : public testing::EmptyTestEventListener {
public:
    explicit Deadline(std::chrono::seconds limit) : limit(limit) {
        std::thread(Watch, watched, limit).detach();
    }

    void OnTestStart(const testing::TestInfo& test) override {
        const std::lock_guard<std::mutex> lock(watched->mutex);
        watched->name = std::string(test.test_suite_name()) + "." + test.name();
        watched->end = std::chrono::steady_clock::now() + limit;
        watched->armed = true;
        watched->changed.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        const std::lock_guard<std::mutex> lock(watched->mutex);
        watched->armed = false;
        watched->changed.notify_all();
    }

private:
    const std::chrono::seconds limit;
    const std::shared_ptr<Watched> watched = std::make_shared<Watched>();
};

} // namespace

void GiveEveryTestADeadline(std::chrono::seconds limit) {
    // GoogleTest owns its listeners and keeps them to the end of the process.
    testing::UnitTest::GetInstance()->listeners().Append(new Deadline(limit));
}

} // namespace testtree
