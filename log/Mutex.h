#pragma once

#include <mutex>

// A lock that the thread holding it may take again. It is free once the holder has called Unlock
// as often as Lock. Neither copyable nor movable: whoever guards data with it keeps it in place.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits until no other thread holds the lock, then takes it; a thread that holds it already
    // takes it once more without waiting.
    void Lock();

    // Gives back one Lock of the calling thread, which must hold the lock.
    void Unlock();

private:
    std::recursive_mutex mutex;
};
