#include "FileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFileAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        return false;
    }
    // Without AT_REMOVEDIR: a directory put in the file's place since is refused, not removed.
    return unlinkat(dirFd, name.c_str(), 0) == 0;
}

int MakeDirectories(const std::string& path, mode_t mode) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            if (mkdir(path.substr(0, pos).c_str(), mode) != 0 && errno != EEXIST) {
                return errno != 0 ? errno : EIO;
            }
        }
    }
    return 0;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string XdgBaseDir(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home + std::string(fallbackUnderHome);
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir + std::string(fallbackUnderHome);
    }
    return std::string();
}
