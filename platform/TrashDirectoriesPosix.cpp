#include "TrashDirectories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "FileUtils.h"

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool StatxMount(int dirFd, const char* name, int flags, struct stat* st, MountFacts& facts) {
    struct statx sx {};
    if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) {
        return false;
    }
    facts.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    facts.mountId = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0;
    if (st != nullptr) {
        *st = {};
        st->st_dev = facts.dev;
        st->st_ino = sx.stx_ino;
        st->st_mode = sx.stx_mode;
        st->st_uid = sx.stx_uid;
    }
    return true;
}

// One directory of a climb: what identifies it, and on which mount it lies.
struct Place {
    UniqueFd fd;
    struct stat st {};
    MountFacts mount;
};

bool Open(int dirFd, const char* name, Place& place) {
    place.fd.reset(openat(dirFd, name, kDirFlags));
    return place.fd.ok() && StatxMount(place.fd.get(), "", AT_EMPTY_PATH, &place.st, place.mount);
}

// The way up from a directory to the root, one ".." at a time from descriptors, so that no path
// is resolved: at each directory it knows whether that is the top of its mount.
class Climb {
public:
    explicit Climb(int fd) {
        good = Open(fd, ".", cur);
        hasParent = good && Open(cur.fd.get(), "..", parent);
    }

    bool ok() const { return good; }
    int fd() const { return cur.fd.get(); }
    const struct stat& st() const { return cur.st; }
    // Both false where the directory above cannot be opened: nothing is known of it then.
    bool atRoot() const { return hasParent && SameFile(cur.st, parent.st); }
    bool atMountTop() const {
        return atRoot() || (hasParent && !OnOneMount(cur.mount, parent.mount));
    }

    // Goes one directory up; false at the root or when the step fails.
    bool up() {
        if (!hasParent || atRoot()) {
            return false;
        }
        cur = std::move(parent);
        hasParent = Open(cur.fd.get(), "..", parent);
        return true;
    }

    UniqueFd take() { return std::move(cur.fd); }

private:
    Place cur;
    Place parent;
    bool good = false;
    bool hasParent = false;
};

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

bool IsDirOwnedBy(const Lookup& found, uid_t uid) {
    return found && S_ISDIR(found->st_mode) && found->st_uid == uid;
}

} // namespace

bool OnOneMount(const MountFacts& a, const MountFacts& b) {
    if (a.mountId != 0 && b.mountId != 0) {
        return a.mountId == b.mountId;
    }
    return a.dev == b.dev;
}

TopdirTrashStep ChooseTopdirTrash(const Lookup& shared, const Lookup& sharedOwn, const Lookup& own,
                                  uid_t uid) {
    // An lstat answer: a link to a sticky directory is a link, and fails here.
    if (shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX) != 0) {
        if (!sharedOwn) {
            return TopdirTrashStep::MakeShared;
        }
        if (IsDirOwnedBy(sharedOwn, uid)) {
            return TopdirTrashStep::UseShared;
        }
    }
    if (!own) {
        return TopdirTrashStep::MakeOwn;
    }
    return IsDirOwnedBy(own, uid) ? TopdirTrashStep::UseOwn : TopdirTrashStep::Refuse;
}

std::string HomeTrashPath() {
    const std::string data = XdgBaseDir("XDG_DATA_HOME", "/.local/share");
    return data.empty() ? std::string() : data + "/Trash";
}

bool MountOf(int fd, MountFacts& facts) {
    return StatxMount(fd, "", AT_EMPTY_PATH, nullptr, facts);
}

bool LookWithMount(int dirFd, const std::string& name, struct stat& st, MountFacts& facts) {
    return StatxMount(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, &st, facts);
}

bool MountOfPath(const std::string& path, MountFacts& facts) {
    std::string part = path;
    while (!StatxMount(AT_FDCWD, part.c_str(), 0, nullptr, facts)) {
        if (part.size() <= 1) {
            return false;
        }
        const auto slash = part.rfind('/');
        part.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
    }
    return true;
}

UniqueFd MountTopOf(int fd) {
    Climb climb(fd);
    while (climb.ok() && !climb.atMountTop()) {
        if (!climb.up()) {
            return UniqueFd();
        }
    }
    return climb.ok() ? climb.take() : UniqueFd();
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

bool TrashDirectories::IsTrash(int dirFd, const std::string& name) const {
    if (!homeTrash.empty() && name == homeTrashName) {
        struct stat entry {};
        struct stat trash {};
        if (fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            stat(homeTrash.c_str(), &trash) == 0 && SameFile(entry, trash)) {
            return true;
        }
    }
    if (!IsMountTrashName(name)) {
        return false;
    }
    const Climb here(dirFd);
    return here.ok() && here.atMountTop();
}

bool TrashDirectories::Contains(int dirFd) const {
    struct stat home {};
    const bool hasHome = !homeTrash.empty() && stat(homeTrash.c_str(), &home) == 0;
    const std::string ownTopdirTrash = ".Trash-" + std::to_string(getuid());
    Climb climb(dirFd);
    if (!climb.ok()) {
        return false;
    }
    std::optional<struct stat> below; // the directory the climb came from
    for (;;) {
        if (hasHome && SameFile(climb.st(), home)) {
            return true;
        }
        if (below && climb.atMountTop()) {
            for (const std::string& name : {std::string(".Trash"), ownTopdirTrash}) {
                struct stat st {};
                if (fstatat(climb.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameFile(st, *below)) {
                    return true;
                }
            }
        }
        below = climb.st();
        if (!climb.up()) {
            return false;
        }
    }
}
