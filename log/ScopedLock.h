#pragma once

// Holds a lock for the lifetime of a block: the constructor calls Lock, the destructor Unlock, so
// the lock is given back on every way out of the block, an exception included. The lock must
// outlive the guard.
template <class M> class ScopedLock {
public:
    explicit ScopedLock(M& guarded) : lock(guarded) { lock.Lock(); }
    ~ScopedLock() { lock.Unlock(); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    M& lock;
};
