#include "Recycle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FileUtils.h"
#include "ListedIdentity.h"
#include "RecycleTesting.h"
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

// The directory `name` of `dirFd`, created with mode 0700 when it cannot be opened for being
// missing; never through a link.
UniqueFd OpenOrMakeDir(int dirFd, const char* name) {
    UniqueFd dir(openat(dirFd, name, kDirFlags));
    if (dir.ok() || errno != ENOENT) {
        return dir;
    }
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

// The DeletionDate of a move now, in local time, made anew only when the second has changed.
class DeletionDate {
public:
    const std::string& Now() {
        const std::time_t now = std::time(nullptr);
        if (now != made) {
            std::tm local{};
            localtime_r(&now, &local);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
            date = text;
            made = now;
        }
        return date;
    }

private:
    std::time_t made = -1;
    std::string date;
};

// The names tried in turn: the entry's own, then ".2" to ".9", then random suffixes. The random
// ones make a free name as likely in a trash full of entries of that name as in an empty one,
// where counting on would cost a try for every entry already there.
constexpr int kCountedNames = 9;
constexpr int kRandomNames = 64;

// The try after the `n`th: the next counted name, or, once they are used up, a random one again.
constexpr int NextTry(int n) {
    return n <= kCountedNames ? n + 1 : n;
}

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

// What a move needs of one trash, held for a session: the directories, the mount they lie on,
// and the next number to try for each name.
struct HeldTrash {
    UniqueFd files;
    UniqueFd info;
    MountFacts mount;
    struct stat filesSt {};
    struct stat infoSt {};
    // Where the entries' paths are recorded from: "" (absolute) in the home trash, else the path
    // of the mount's top directory with a trailing '/'.
    std::string relativeTo;
    bool topdir = false;
    bool tookEntry = false; // since the last flush
    std::map<std::string, int, std::less<>> nextTry;

    bool SameAs(const HeldTrash& other) const {
        return SameFile(filesSt, other.filesSt) && SameFile(infoSt, other.infoSt);
    }
};

// The files/ and info/ directories of the trash directory `trashFd`, for a move from a
// directory on the mount `from`. 0, or the errno of the step that failed.
int HoldTrash(int trashFd, const MountFacts& from, HeldTrash& held) {
    // Each failure answered at once: a later step would overwrite its errno.
    held.files = OpenOrMakeDir(trashFd, "files");
    if (!held.files.ok()) {
        return ErrnoOr(EIO);
    }
    held.info = OpenOrMakeDir(trashFd, "info");
    if (!held.info.ok()) {
        return ErrnoOr(EIO);
    }
    if (!MountOf(held.files.get(), held.mount) || fstat(held.files.get(), &held.filesSt) != 0 ||
        fstat(held.info.get(), &held.infoSt) != 0) {
        return ErrnoOr(EIO);
    }
    return OnOneMount(from, held.mount) ? 0 : EXDEV;
}

bool skipFlush = false;
int flushes = 0;

} // namespace

struct RecycleSession::State {
    // The walk's top directory and its path as the walk names it; its path as the kernel knows
    // it, asked at the first move that needs it.
    int topFd = -1;
    std::string topPath;
    std::string topRealPath;
    bool topAsked = false;
    // The home trash and its mount, looked at once.
    std::string home;
    MountFacts homeMount;
    bool homeAsked = false;
    bool homeKnown = false;
    std::vector<HeldTrash> trashes;
    DeletionDate date;

    int Move(int dirFd, const std::string& name, const uint64_t* listedId,
             const std::string* dirPath);
    // The absolute path of the directory `dirFd`, which the walk names `dirPath`.
    bool DirPathOf(int dirFd, const std::string* dirPath, std::string& path);
    // The trash held for moves from a directory on the mount `from`, or null.
    HeldTrash* HeldFor(const MountFacts& from);
    int Resolve(int dirFd, const MountFacts& from, HeldTrash& held);
    int MoveInto(HeldTrash& trash, int dirFd, const std::string& name, const struct stat& listed,
                 const std::string& originalPath);
    void Flush();
};

bool RecycleSession::State::DirPathOf(int dirFd, const std::string* dirPath, std::string& path) {
    if (dirPath != nullptr && topFd >= 0 && dirPath->compare(0, topPath.size(), topPath) == 0) {
        if (!topAsked) {
            topAsked = true;
            if (!PathOf(topFd, topRealPath)) {
                topRealPath.clear();
            }
        }
        if (!topRealPath.empty()) {
            path = topRealPath == "/" ? std::string() : topRealPath;
            path += '/';
            path.append(*dirPath, topPath.size());
            return true;
        }
    }
    if (!PathOf(dirFd, path)) {
        return false;
    }
    if (path != "/") {
        path += '/';
    }
    return true;
}

int RecycleSession::State::Resolve(int dirFd, const MountFacts& from, HeldTrash& held) {
    if (!homeAsked) {
        homeAsked = true;
        home = HomeTrashPath();
        homeKnown = !home.empty() && MountOfPath(home, homeMount);
    }
    if (homeKnown && OnOneMount(homeMount, from)) {
        UniqueFd trash(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!trash.ok() && errno == ENOENT) {
            if (const int made = MakeDirectories(home); made != 0) {
                return made;
            }
            trash.reset(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        if (!trash.ok()) {
            return ErrnoOr(EIO);
        }
        return HoldTrash(trash.get(), from, held);
    }
    const UniqueFd top = MountTopOf(dirFd);
    std::string topPathNow;
    if (!top.ok() || !PathOf(top.get(), topPathNow)) {
        return ErrnoOr(ENOENT);
    }
    // Relative to $topdir, as the trash there records it.
    held.relativeTo = topPathNow == "/" ? "/" : topPathNow + "/";
    held.topdir = true;
    const UniqueFd trash = TopdirTrash(top.get());
    if (!trash.ok()) {
        return ErrnoOr(EACCES);
    }
    return HoldTrash(trash.get(), from, held);
}

HeldTrash* RecycleSession::State::HeldFor(const MountFacts& from) {
    const auto held = std::find_if(trashes.begin(), trashes.end(), [&](const HeldTrash& trash) {
        return OnOneMount(trash.mount, from);
    });
    return held != trashes.end() ? &*held : nullptr;
}

// Writes the info file, then moves the entry, under the first free name; then makes sure that
// what arrived is the entry that was looked at.
int RecycleSession::State::MoveInto(HeldTrash& trash, int dirFd, const std::string& name,
                                    const struct stat& listed, const std::string& originalPath) {
    std::string recorded = originalPath;
    if (trash.topdir) {
        if (originalPath.compare(0, trash.relativeTo.size(), trash.relativeTo) != 0) {
            return EXDEV;
        }
        recorded.erase(0, trash.relativeTo.size());
    }
    const std::string content =
        "[Trash Info]\nPath=" + PercentEncode(recorded) + "\nDeletionDate=" + date.Now() + "\n";
    auto next = trash.nextTry.find(name);
    if (next == trash.nextTry.end()) {
        next = trash.nextTry.emplace(name, 1).first;
    }
    int n = next->second;
    for (int tries = 0; tries < kCountedNames + kRandomNames; ++tries) {
        const std::string target = TrashName(name, n);
        const std::string infoName = target + kInfoSuffix;
        const UniqueFd infoFile(openat(trash.info.get(), infoName.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.ok()) {
            if (errno == EEXIST) {
                n = NextTry(n);
                continue;
            }
            return ErrnoOr(EIO);
        }
        if (!WriteAll(infoFile.get(), content)) {
            const int code = ErrnoOr(EIO);
            unlinkat(trash.info.get(), infoName.c_str(), 0);
            return code;
        }
        recycle_testing::ReachMoment(recycle_testing::Moment::BeforeMove, dirFd, name);
        const int moved = MoveNoReplace(dirFd, name, trash.files.get(), target);
        if (moved != 0) {
            unlinkat(trash.info.get(), infoName.c_str(), 0);
            if (moved != EEXIST && moved != ENOTEMPTY) {
                return moved;
            }
            n = NextTry(n);
            continue;
        }
        next->second = NextTry(n);
        trash.tookEntry = true;
        struct stat arrived {};
        if (fstatat(trash.files.get(), target.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(arrived, listed) && (arrived.st_mode & S_IFMT) == (listed.st_mode & S_IFMT)) {
            return 0;
        }
        // Something else had taken the name between the look and the move: back it goes, but
        // never over what has its name now. Where the file system offers no such rename, or
        // the name is taken, it stays in the trash with its record, from where it can be put
        // back.
        if (renameat2(trash.files.get(), target.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) ==
            0) {
            unlinkat(trash.info.get(), infoName.c_str(), 0);
        }
        return ESTALE;
    }
    return EEXIST; // 64 random names taken: not by chance
}

int RecycleSession::State::Move(int dirFd, const std::string& name, const uint64_t* listedId,
                                const std::string* dirPath) {
    errno = 0;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return EINVAL;
    }
    recycle_testing::ReachMoment(recycle_testing::Moment::BeforeLook, dirFd, name);
    struct stat entrySt {};
    MountFacts entry;
    if (!LookWithMount(dirFd, name, entrySt, entry)) {
        return ErrnoOr(ENOENT);
    }
    MountFacts parent;
    std::string parentPath;
    if (!MountOf(dirFd, parent) || !DirPathOf(dirFd, dirPath, parentPath)) {
        return ErrnoOr(ENOENT);
    }
    if (!OnOneMount(entry, parent)) {
        return EXDEV; // the entry is a mount's top: no rename takes it anywhere
    }
    // The entry in hand is the one listed: a real directory of this directory's device with the
    // inode the listing showed, as far as the file system's listing tells (ListedIdentity.h).
    // The file system is asked only where the exact rule fails.
    const auto listed = [&](long fsType) {
        return IsTheListedDirectory(entrySt.st_mode, entrySt.st_dev, entrySt.st_ino, parent.dev,
                                    *listedId, fsType);
    };
    if (listedId != nullptr && !listed(0)) {
        struct statfs fs {};
        if (fstatfs(dirFd, &fs) != 0 || !listed(static_cast<long>(fs.f_type))) {
            return ESTALE;
        }
    }
    const std::string original = parentPath + name;

    HeldTrash* trash = HeldFor(parent);
    const bool wasHeld = trash != nullptr;
    if (!wasHeld) {
        HeldTrash fresh;
        if (const int resolved = Resolve(dirFd, parent, fresh); resolved != 0) {
            return resolved;
        }
        trashes.push_back(std::move(fresh));
        trash = &trashes.back();
    }
    const int moved = MoveInto(*trash, dirFd, name, entrySt, original);
    if (moved == 0 || moved == ESTALE || !wasHeld) {
        return moved;
    }
    // A trash held from an earlier move may have been removed or replaced since: look again,
    // and move again only into a trash that is not the one that failed.
    HeldTrash fresh;
    if (Resolve(dirFd, parent, fresh) != 0 || fresh.SameAs(*trash)) {
        return moved;
    }
    fresh.tookEntry = trash->tookEntry;
    *trash = std::move(fresh);
    return MoveInto(*trash, dirFd, name, entrySt, original);
}

void RecycleSession::State::Flush() {
    for (HeldTrash& trash : trashes) {
        if (!trash.tookEntry) {
            continue;
        }
        trash.tookEntry = false;
        if (skipFlush) {
            continue;
        }
        // One flush of the file system for all the clean's records: an fsync of each info file
        // would cost more than the moves. Its failure is not the moves': they are done.
        ++flushes;
        syncfs(trash.files.get());
    }
}

RecycleSession::RecycleSession() : state(std::make_unique<State>()) {}

RecycleSession::RecycleSession(DirRef top, std::string topPath) : state(std::make_unique<State>()) {
    state->topFd = top;
    state->topPath = std::move(topPath);
}

RecycleSession::~RecycleSession() {
    End();
}

bool IsNotTheListedEntry(int status) {
    return status == ESTALE;
}

int RecycleSession::Send(DirRef dir, const std::string& name, std::uint64_t listedId,
                         const std::string& dirPath) {
    return state->Move(dir, name, &listedId, &dirPath);
}

void RecycleSession::End() {
    state->Flush();
}

int SendToRecycleBin(int dirFd, const std::string& name) {
    RecycleSession session;
    return session.state->Move(dirFd, name, nullptr, nullptr);
}

namespace recycle_testing {

void SkipFlush(bool skip) {
    skipFlush = skip;
}

int Flushes() {
    return flushes;
}

} // namespace recycle_testing
