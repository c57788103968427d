#pragma once

#include <unistd.h>

// Owns one file descriptor (or none, -1) and closes it when destroyed or reset; movable, not
// copyable.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.fd);
            other.fd = -1;
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd; }
    bool ok() const { return fd >= 0; }
    // Closes the descriptor held, if any, and takes `next`.
    void reset(int next = -1) {
        if (fd >= 0) {
            close(fd);
        }
        fd = next;
    }

private:
    int fd;
};
