#pragma once

// The least a clean can do, as the reference the walk is measured against: the same deletions
// written plainly, with the same system calls the walk cannot do without.

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// Calls `each(const dirent64&)` for every entry of the directory `fd` but "." and "..", read
// with getdents64 into `buffer` (`size` bytes), as the floors read a directory: each entry is
// handed on before the next read overwrites it, so `each` may go down into another level with
// a buffer of that level's.
template <class Each> void ForEachEntry(int fd, char* buffer, std::size_t size, Each&& each) {
    for (;;) {
        const ssize_t filled = getdents64(fd, buffer, size);
        if (filled <= 0) {
            return;
        }
        for (ssize_t at = 0; at < filled;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                each(*entry);
            }
        }
    }
}

// Deletes, below the directory `root`, every file whose name ends in one of `suffixes` (the
// text after the star of each "*.ext" pattern). Each directory is opened relative to its
// parent's descriptor without following links and read with getdents64 into one buffer per
// level; a file goes with one unlinkat relative to its directory. With `statFirst`, each
// matching name is fstatat'ed first, as the walk's rule against deleting read-only files needs.
// Returns the number of files deleted; throws when `root` cannot be opened.
long FloorClean(const std::string& root, const std::vector<std::string>& suffixes, bool statFirst);

} // namespace bench
