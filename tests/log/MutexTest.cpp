#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "Mutex.h"
#include "ScopedLock.h"

using namespace std::chrono_literals;

namespace {

// Starts another thread that takes and gives back the lock; the future is ready once it has.
std::future<void> LockElsewhere(Mutex& mutex) {
    return std::async(std::launch::async, [&mutex] {
        mutex.Lock();
        mutex.Unlock();
    });
}

// True when a thread that holds a lock takes it again without waiting. Tried on a thread of its
// own, so that a lock that is not re-entrant fails the test instead of hanging it: that thread
// and its lock are then left as they are.
testing::AssertionResult HolderTakesItAgain() {
    auto* mutex = new Mutex;
    std::promise<void> taken;
    auto twice = taken.get_future();
    std::thread([mutex, taken = std::move(taken)]() mutable {
        mutex->Lock();
        mutex->Lock();
        taken.set_value();
        mutex->Unlock();
        mutex->Unlock();
    }).detach();
    if (twice.wait_for(10s) != std::future_status::ready) {
        return testing::AssertionFailure() << "the holder's second Lock still waits after 10 s";
    }
    // The thread has given both back once the lock can be taken here.
    mutex->Lock();
    mutex->Unlock();
    delete mutex;
    return testing::AssertionSuccess();
}

} // namespace

TEST(MutexTest, HolderTakesItAgainAndOthersWaitUntilEveryLockIsGivenBack) {
    ASSERT_TRUE(HolderTakesItAgain());
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    auto other = LockElsewhere(mutex);

    mutex.Unlock();
    EXPECT_EQ(other.wait_for(100ms), std::future_status::timeout);

    mutex.Unlock();
    EXPECT_EQ(other.wait_for(10s), std::future_status::ready);
}

TEST(MutexTest, ScopedLockHoldsForTheBlockAndNests) {
    ASSERT_TRUE(HolderTakesItAgain());
    Mutex mutex;
    std::future<void> other;
    {
        ScopedLock<Mutex> outer(mutex);
        { ScopedLock<Mutex> inner(mutex); }
        other = LockElsewhere(mutex);
        EXPECT_EQ(other.wait_for(100ms), std::future_status::timeout);
    }
    EXPECT_EQ(other.wait_for(10s), std::future_status::ready);
}

TEST(MutexTest, ScopedLockGivesTheLockBackWhenAnExceptionLeavesTheBlock) {
    Mutex mutex;
    EXPECT_THROW(
        {
            ScopedLock<Mutex> guard(mutex);
            throw std::runtime_error("out of memory");
        },
        std::runtime_error);
    EXPECT_EQ(LockElsewhere(mutex).wait_for(10s), std::future_status::ready);
}
