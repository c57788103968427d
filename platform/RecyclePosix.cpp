#include "Recycle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "FileUtils.h"
#include "TrashDirectories.h"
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

// The directory `name` of `dirFd`, created with mode 0700 when missing; never through a link.
UniqueFd OpenOrMakeDir(int dirFd, const char* name) {
    if (mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST) {
        return UniqueFd();
    }
    return UniqueFd(openat(dirFd, name, kDirFlags));
}

Lookup LookAt(int dirFd, const char* name) {
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return st;
}

// The directory `name` of `dirFd`, opened only when it is still the one that was looked at.
UniqueFd OpenLookedAt(int dirFd, const char* name, const struct stat& looked) {
    UniqueFd dir(openat(dirFd, name, kDirFlags));
    struct stat st {};
    if (dir.ok() && (fstat(dir.get(), &st) != 0 || !SameFile(st, looked))) {
        dir.reset();
        errno = EAGAIN;
    }
    return dir;
}

// The trash directory at the top of a mount, as ChooseTopdirTrash decides from what is there.
// Each "make" is followed by a fresh look, so an entry that another program put there meanwhile
// is judged like any other; a .Trash/$uid that cannot be made counts as failing the checks.
UniqueFd TopdirTrash(int topFd) {
    const uid_t uid = getuid();
    const std::string uidName = std::to_string(uid);
    const std::string ownName = ".Trash-" + uidName;
    bool sharedFailed = false;
    for (int look = 0; look < 5; ++look) {
        Lookup shared = sharedFailed ? std::nullopt : LookAt(topFd, ".Trash");
        UniqueFd sharedDir;
        Lookup sharedOwn;
        if (shared && S_ISDIR(shared->st_mode)) {
            sharedDir = OpenLookedAt(topFd, ".Trash", *shared);
            if (sharedDir.ok()) {
                sharedOwn = LookAt(sharedDir.get(), uidName.c_str());
            } else {
                shared.reset();
            }
        }
        const Lookup own = LookAt(topFd, ownName.c_str());
        switch (ChooseTopdirTrash(shared, sharedOwn, own, uid)) {
        case TopdirTrashStep::UseShared:
            if (UniqueFd dir = OpenLookedAt(sharedDir.get(), uidName.c_str(), *sharedOwn);
                dir.ok()) {
                return dir;
            }
            break;
        case TopdirTrashStep::MakeShared:
            if (mkdirat(sharedDir.get(), uidName.c_str(), 0700) != 0 && errno != EEXIST) {
                sharedFailed = true;
            }
            break;
        case TopdirTrashStep::UseOwn:
            if (UniqueFd dir = OpenLookedAt(topFd, ownName.c_str(), *own); dir.ok()) {
                return dir;
            }
            break;
        case TopdirTrashStep::MakeOwn:
            if (mkdirat(topFd, ownName.c_str(), 0700) != 0 && errno != EEXIST) {
                return UniqueFd();
            }
            break;
        case TopdirTrashStep::Refuse:
            errno = EACCES;
            return UniqueFd();
        }
    }
    errno = EAGAIN; // changed under every look
    return UniqueFd();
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

// The names tried in turn: the entry's own, then ".2" to ".9", then random suffixes. The random
// ones make a free name as likely in a trash full of entries of that name as in an empty one,
// where counting on would cost a try for every entry already there.
constexpr int kCountedNames = 9;
constexpr int kRandomNames = 64;

// The name of the `n`th try, shortened where the info file's name would not fit a directory
// entry: the suffix is kept whole, so a second name that is shortened alike still gets one.
std::string TrashName(const std::string& name, int n) {
    std::string suffix;
    if (n > kCountedNames) {
        static constexpr char kHex[] = "0123456789abcdef";
        static std::random_device random; // made once: making one costs more than the whole try
        uint64_t bits = (uint64_t{random()} << 32) | random();
        suffix = ".";
        for (int i = 0; i < 16; ++i, bits >>= 4) {
            suffix.push_back(kHex[bits & 0x0F]);
        }
    } else if (n > 1) {
        suffix = "." + std::to_string(n);
    }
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
    // Each failure answered at once: a later step would overwrite its errno (a mkdirat of an
    // "info" that is there gives EEXIST).
    const UniqueFd files = OpenOrMakeDir(trashFd, "files");
    if (!files.ok()) {
        return ErrnoOr(EIO);
    }
    const UniqueFd info = OpenOrMakeDir(trashFd, "info");
    if (!info.ok()) {
        return ErrnoOr(EIO);
    }
    MountFacts from;
    MountFacts to;
    if (!MountOf(dirFd, from) || !MountOf(files.get(), to)) {
        return ErrnoOr(EIO);
    }
    if (!OnOneMount(from, to)) {
        return EXDEV;
    }
    const std::string content = "[Trash Info]\nPath=" + PercentEncode(originalPath) +
                                "\nDeletionDate=" + LocalDeletionDate() + "\n";
    for (int n = 1; n <= kCountedNames + kRandomNames; ++n) {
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
    return EEXIST; // 64 random names taken: not by chance
}

} // namespace

int SendToRecycleBin(int dirFd, const std::string& name) {
    errno = 0;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return EINVAL;
    }
    MountFacts entry;
    if (!MountOf(dirFd, name, entry)) {
        return ErrnoOr(ENOENT);
    }
    MountFacts parent;
    std::string parentPath;
    if (!MountOf(dirFd, parent) || !PathOf(dirFd, parentPath)) {
        return ErrnoOr(ENOENT);
    }
    if (!OnOneMount(entry, parent)) {
        return EXDEV; // the entry is a mount's top: no rename takes it anywhere
    }
    const std::string original = (parentPath == "/" ? "" : parentPath) + "/" + name;

    const std::string home = HomeTrashPath();
    MountFacts homeMount;
    if (!home.empty() && MountOfPath(home, homeMount) && OnOneMount(homeMount, parent)) {
        if (const int made = MakeDirectories(home); made != 0) {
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
