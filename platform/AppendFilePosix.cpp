#include "AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "UniqueFd.h"

namespace {
// Read-write as the "a+" mode of the C library opens it, and never waiting: a write-only open of
// a FIFO waits for a reader, forever where none comes. Only a regular file is kept: a FIFO or a
// device is left out as a file that cannot be opened is.
UniqueFd OpenForAppending(const std::string& path) {
    constexpr int kFlags = O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // The file is nearly always there already, and an open that may create has the kernel lock
    // the directory: try the plain open first.
    UniqueFd fd(open(path.c_str(), kFlags));
    if (!fd.ok() && errno == ENOENT) {
        fd.reset(open(path.c_str(), kFlags | O_CREAT, 0666));
    }
    struct stat st {};
    if (fd.ok() && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        fd.reset();
    }
    return fd;
}
} // namespace

bool OpenForAppendingOnce(const std::string& path) {
    return OpenForAppending(path).ok();
}

void AppendToFile(const std::string& path, const char* data, std::size_t size) {
    const UniqueFd fd = OpenForAppending(path);
    if (!fd.ok()) {
        return;
    }
    const ssize_t written = write(fd.get(), data, size);
    if (written > 0 && static_cast<size_t>(written) < size) {
        // Appending leaves the offset at the end of what this write put there.
        const off_t end = lseek(fd.get(), 0, SEEK_CUR);
        if (end >= written) {
            [[maybe_unused]] const int cut = ftruncate(fd.get(), end - written);
        }
    }
}
