#pragma once

// Linux only: a process left with only a few free descriptors, as one whose other connections
// hold the rest.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testtree {

// While it lives, exactly `spare` descriptors are free: the soft limit is lowered to a little
// above the highest descriptor in use, and every free one below it but `spare` is held open
// (/dev/null). Both are given back at its end.
class FreeDescriptors {
public:
    explicit FreeDescriptors(int spare) {
        if (getrlimit(RLIMIT_NOFILE, &saved) != 0) {
            ADD_FAILURE() << "getrlimit failed";
            return;
        }
        int highest = 2;
        if (DIR* fds = opendir("/proc/self/fd")) {
            while (const dirent* entry = readdir(fds)) {
                highest = std::max(highest, std::atoi(entry->d_name));
            }
            closedir(fds);
        }
        struct rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(saved.rlim_max, static_cast<rlim_t>(highest) + 64);
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) {
            ADD_FAILURE() << "setrlimit failed";
            return;
        }
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            held.push_back(fd);
        }
        for (int i = 0; i < spare && !held.empty(); ++i) {
            close(held.back());
            held.pop_back();
        }
    }
    FreeDescriptors(const FreeDescriptors&) = delete;
    FreeDescriptors& operator=(const FreeDescriptors&) = delete;
    ~FreeDescriptors() {
        for (const int fd : held) {
            close(fd);
        }
        setrlimit(RLIMIT_NOFILE, &saved);
    }

private:
    struct rlimit saved {};
    std::vector<int> held;
};

} // namespace testtree
