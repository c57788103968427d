#include "FloorWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "BenchTree.h"

namespace bench {

namespace {

// The kernel's record, which glibc does not declare.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

constexpr std::size_t kBufferSize = 32 * 1024;

struct Floor {
    const std::vector<std::string>& suffixes;
    bool statFirst;
    long deleted = 0;

    bool Matches(const char* name, std::size_t length) const {
        for (const std::string& suffix : suffixes) {
            if (length >= suffix.size() &&
                std::memcmp(name + length - suffix.size(), suffix.data(), suffix.size()) == 0) {
                return true;
            }
        }
        return false;
    }

    void Level(int fd) {
        const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        for (;;) {
            const long filled = syscall(SYS_getdents64, fd, buffer.get(), kBufferSize);
            if (filled <= 0) {
                break;
            }
            for (long at = 0; at < filled;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (entry->d_type == DT_DIR) {
                    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                        continue;
                    }
                    const int sub =
                        openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (sub >= 0) {
                        Level(sub);
                    }
                } else if (Matches(name, std::strlen(name))) {
                    struct stat st {};
                    if (statFirst && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                        continue;
                    }
                    if (unlinkat(fd, name, 0) == 0) {
                        ++deleted;
                    }
                }
            }
        }
        close(fd);
    }
};

} // namespace

long FloorClean(const std::string& root, const std::vector<std::string>& suffixes, bool statFirst) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open " + root);
    }
    Floor floor{suffixes, statFirst};
    floor.Level(fd);
    return floor.deleted;
}

} // namespace bench
