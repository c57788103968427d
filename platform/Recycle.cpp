#include "Recycle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "FileUtils.h"
#include "UniqueFd.h"

// No library on the system moves an entry into the trash from a directory descriptor (GIO and
// Qt both take a path and resolve it again), so the few steps of the freedesktop.org trash layout
// are written out here.

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
const std::string kInfoSuffix = ".trashinfo";

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

std::string HomeTrashPath() {
    const std::string data = XdgBaseDir("XDG_DATA_HOME", "/.local/share");
    return data.empty() ? std::string() : data + "/Trash";
}

// The absolute path of the directory `fd` refers to, as the kernel knows it now.
bool PathOf(int fd, std::string& path) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX];
    const ssize_t size = readlink(link, buffer, sizeof buffer);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof buffer || buffer[0] != '/') {
        return false;
    }
    path.assign(buffer, static_cast<size_t>(size));
    return true;
}

// True when the directory `fd` refers to is the top directory of a mount.
bool IsMountTop(int fd) {
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    // Older kernels: the top is where ".." lies on another device, or is the directory itself.
    struct stat self {};
    struct stat parent {};
    if (fstat(fd, &self) != 0 || fstatat(fd, "..", &parent, 0) != 0) {
        return false;
    }
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The top directory of the mount that the directory `fd` lies in, reached through ".." from
// the descriptor.
UniqueFd MountTopOf(int fd) {
    UniqueFd cur(openat(fd, ".", kDirFlags));
    while (cur.ok() && !IsMountTop(cur.get())) {
        UniqueFd up(openat(cur.get(), "..", kDirFlags));
        if (!up.ok()) {
            return UniqueFd();
        }
        cur = std::move(up);
    }
    return cur;
}

// Creates `path` and the directories above it that are missing, each with mode 0700.
int MakeDirs(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            if (mkdir(path.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) {
                return ErrnoOr(EIO);
            }
        }
    }
    return 0;
}

// The directory `name` of `dirFd`, created with mode 0700 when missing; never through a link.
UniqueFd OpenOrMakeDir(int dirFd, const char* name) {
    if (mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST) {
        return UniqueFd();
    }
    return UniqueFd(openat(dirFd, name, kDirFlags));
}

bool OwnedByUser(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_uid == getuid();
}

// The trash directory at the top of a mount: .Trash/$uid under an administrator's sticky .Trash,
// else .Trash-$uid.
UniqueFd TopdirTrash(int topFd) {
    const std::string uid = std::to_string(getuid());
    const UniqueFd shared(openat(topFd, ".Trash", kDirFlags));
    struct stat st {};
    if (shared.ok() && fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
        UniqueFd own = OpenOrMakeDir(shared.get(), uid.c_str());
        if (own.ok() && OwnedByUser(own.get())) {
            return own;
        }
    }
    UniqueFd own = OpenOrMakeDir(topFd, (".Trash-" + uid).c_str());
    if (own.ok() && !OwnedByUser(own.get())) {
        errno = EACCES;
        return UniqueFd();
    }
    return own;
}

// The path as the info file's Path key carries it: every byte but the unreserved ones and '/'
// as %XX. Decoders undo any escape, so escaping more than needed is safe.
std::string PercentEncode(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const unsigned char c : path) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                          c == '/';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string LocalDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The name of the `n`th try (the entry's own name first, then ".2", ".3", ...), shortened where
// the info file's name would not fit a directory entry.
std::string TrashName(const std::string& name, int n) {
    const std::string suffix = n == 1 ? std::string() : "." + std::to_string(n);
    const size_t room = NAME_MAX - kInfoSuffix.size() - suffix.size();
    return name.substr(0, room) + suffix;
}

// Moves the entry without replacing anything at the target.
int MoveNoReplace(int fromFd, const std::string& name, int toFd, const std::string& target) {
    if (renameat2(fromFd, name.c_str(), toFd, target.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return ErrnoOr(EIO);
    }
    // A file system without RENAME_NOREPLACE: the info file already holds the name, so only an
    // entry left behind in files/ without one can be in the way.
    struct stat st {};
    if (fstatat(toFd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return renameat(fromFd, name.c_str(), toFd, target.c_str()) == 0 ? 0 : ErrnoOr(EIO);
}

// Writes the info file, then moves the entry, under the first free name.
int MoveInto(int trashFd, int dirFd, const std::string& name, const std::string& originalPath) {
    const UniqueFd files = OpenOrMakeDir(trashFd, "files");
    const UniqueFd info = OpenOrMakeDir(trashFd, "info");
    if (!files.ok() || !info.ok()) {
        return ErrnoOr(EIO);
    }
    struct stat from {};
    struct stat to {};
    if (fstat(dirFd, &from) != 0 || fstat(files.get(), &to) != 0) {
        return ErrnoOr(EIO);
    }
    if (from.st_dev != to.st_dev) {
        return EXDEV;
    }
    const std::string content = "[Trash Info]\nPath=" + PercentEncode(originalPath) +
                                "\nDeletionDate=" + LocalDeletionDate() + "\n";
    for (int n = 1; n <= 10000; ++n) {
        const std::string target = TrashName(name, n);
        const std::string infoName = target + kInfoSuffix;
        const UniqueFd infoFile(openat(info.get(), infoName.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.ok()) {
            if (errno == EEXIST) {
                continue;
            }
            return ErrnoOr(EIO);
        }
        if (!WriteAll(infoFile.get(), content)) {
            const int code = ErrnoOr(EIO);
            unlinkat(info.get(), infoName.c_str(), 0);
            return code;
        }
        const int moved = MoveNoReplace(dirFd, name, files.get(), target);
        if (moved == 0) {
            return 0;
        }
        unlinkat(info.get(), infoName.c_str(), 0);
        if (moved != EEXIST && moved != ENOTEMPTY) {
            return moved;
        }
    }
    return EEXIST;
}

// The device an absolute path lies on, or would lie on once created: that of its nearest
// existing part.
bool DeviceOf(std::string path, dev_t& dev) {
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (path.size() <= 1) {
            return false;
        }
        const auto slash = path.rfind('/');
        path.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
    }
    dev = st.st_dev;
    return true;
}

} // namespace

int SendToRecycleBin(int dirFd, const std::string& name) {
    errno = 0;
    struct stat entry {};
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return EINVAL;
    }
    if (fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return ErrnoOr(ENOENT);
    }
    struct stat parent {};
    std::string parentPath;
    if (fstat(dirFd, &parent) != 0 || !PathOf(dirFd, parentPath)) {
        return ErrnoOr(ENOENT);
    }
    const std::string original = (parentPath == "/" ? "" : parentPath) + "/" + name;

    const std::string home = HomeTrashPath();
    dev_t homeDev = 0;
    if (!home.empty() && DeviceOf(home, homeDev) && homeDev == parent.st_dev) {
        if (const int made = MakeDirs(home); made != 0) {
            return made;
        }
        const UniqueFd trash(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!trash.ok()) {
            return ErrnoOr(EIO);
        }
        return MoveInto(trash.get(), dirFd, name, original);
    }

    const UniqueFd top = MountTopOf(dirFd);
    std::string topPath;
    if (!top.ok() || !PathOf(top.get(), topPath)) {
        return ErrnoOr(ENOENT);
    }
    // Relative to $topdir, as the trash there records it.
    const std::string prefix = topPath == "/" ? "/" : topPath + "/";
    if (original.compare(0, prefix.size(), prefix) != 0) {
        return EXDEV;
    }
    const UniqueFd trash = TopdirTrash(top.get());
    if (!trash.ok()) {
        return ErrnoOr(EACCES);
    }
    return MoveInto(trash.get(), dirFd, name, original.substr(prefix.size()));
}

TrashDirectories::TrashDirectories() : homeTrash(HomeTrashPath()) {
    homeTrashName = "Trash";
    if (homeTrash.empty()) {
        return;
    }
    if (char* real = realpath(homeTrash.c_str(), nullptr); real != nullptr) {
        const std::string resolved = real;
        std::free(real);
        homeTrashName = resolved.substr(resolved.rfind('/') + 1);
    }
}

namespace {
bool IsMountTrashName(const std::string& name) {
    if (name == ".Trash") {
        return true;
    }
    const std::string prefix = ".Trash-";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}
} // namespace

bool TrashDirectories::IsTrash(int dirFd, const std::string& name) const {
    if (!homeTrash.empty() && name == homeTrashName) {
        struct stat entry {};
        struct stat trash {};
        if (fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            stat(homeTrash.c_str(), &trash) == 0 && SameFile(entry, trash)) {
            return true;
        }
    }
    return IsMountTrashName(name) && IsMountTop(dirFd);
}

bool TrashDirectories::Contains(int dirFd) const {
    struct stat home {};
    const bool hasHome = !homeTrash.empty() && stat(homeTrash.c_str(), &home) == 0;
    const std::string ownTopdirTrash = ".Trash-" + std::to_string(getuid());
    UniqueFd cur(openat(dirFd, ".", kDirFlags));
    struct stat curSt {};
    while (cur.ok() && fstat(cur.get(), &curSt) == 0) {
        if (hasHome && SameFile(curSt, home)) {
            return true;
        }
        UniqueFd up(openat(cur.get(), "..", kDirFlags));
        struct stat upSt {};
        if (!up.ok() || fstat(up.get(), &upSt) != 0 || SameFile(upSt, curSt)) {
            return false;
        }
        if (IsMountTop(up.get())) {
            for (const std::string& name : {std::string(".Trash"), ownTopdirTrash}) {
                struct stat st {};
                if (fstatat(up.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameFile(st, curSt)) {
                    return true;
                }
            }
        }
        cur = std::move(up);
    }
    return false;
}
