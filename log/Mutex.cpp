/*
 * Both calls forward to std::recursive_mutex, which counts one thread's nested locks.
 */
#include "Mutex.h"

void Mutex::Lock() {
    mutex.lock();
}

void Mutex::Unlock() {
    mutex.unlock();
}
