#include "AppendFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "UniqueFd.h"

namespace {
UniqueFd OpenForAppending(const std::string& path) {
    // The file is nearly always there already, and an open that may create has the kernel lock
    // the directory: try the plain open first.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.ok() || errno != ENOENT) {
        return fd;
    }
    return UniqueFd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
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
