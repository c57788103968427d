#include <chrono>
#include <future>
#include <stdexcept>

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

} // namespace

TEST(MutexTest, HolderTakesItAgainAndOthersWaitUntilEveryLockIsGivenBack) {
    Mutex mutex;
    mutex.Lock();
    mutex.Lock(); // would block forever if the lock were not re-entrant
    auto other = LockElsewhere(mutex);

    mutex.Unlock();
    EXPECT_EQ(other.wait_for(100ms), std::future_status::timeout);

    mutex.Unlock();
    EXPECT_EQ(other.wait_for(10s), std::future_status::ready);
}

TEST(MutexTest, ScopedLockHoldsForTheBlockAndNests) {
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
