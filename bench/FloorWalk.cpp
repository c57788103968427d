#include "FloorWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "BenchTree.h"

namespace bench {

namespace {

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
        ForEachEntry(fd, buffer.get(), kBufferSize, [&](const struct dirent64& entry) {
            const char* name = entry.d_name;
            if (entry.d_type == DT_DIR) {
                const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    Level(sub);
                }
            } else if (Matches(name, std::strlen(name))) {
                struct stat st {};
                if (statFirst && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    return;
                }
                if (unlinkat(fd, name, 0) == 0) {
                    ++deleted;
                }
            }
        });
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
