// The file replacement on POSIX systems: a temporary file beside the target, made without a name
// where the file system allows it (O_TMPFILE), fsync'ed and renamed over the target, then the
// directory fsync'ed. A new file gets 0666 less the umask. The temporary file is named, when it
// must be (no O_TMPFILE, and for the moment between naming and renaming), "." + the target's name
// (cut to 200 bytes) + "." + digits + "-" + digits + ".tmp"; it is locked (flock) while in use
// and marked as this program's (an extended attribute) from before its first byte.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "FileReplace.h"
#include "FileReplaceTesting.h"
#include "FileUtils.h"
#include "UniqueFd.h"

namespace {

std::atomic<bool> namedTemporaryFiles{false};

using file_replace_testing::Step;

// Makes the durable call `call` (0 on success, as the system's calls answer) unless the tests'
// watch fails it; false with errno set when it failed.
template <typename Call> bool takeStep(Step step, Call call) {
    if (const int err = file_replace_testing::AnswerStep(step); err != 0) {
        errno = err;
        return false;
    }
    return call() == 0;
}

// A failed step deep inside the replacement; ReplaceFileContent turns it into its result.
struct StepFailed {
    FileFailure failure;
};

[[noreturn]] void failStep(const char* step, int err) {
    throw StepFailed{{step, std::strerror(err)}};
}

// The file a store must replace: `path` with every symbolic link along the last component
// followed, so that the link itself stays and its target is replaced. A dangling link gives
// the path that the store creates.
std::string resolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0) {
            failStep("reading the link", errno);
        }
        target.resize(static_cast<std::size_t>(n));
        current =
            (!target.empty() && target[0] == '/') ? target : ExtractFilePath(current) + target;
    }
    failStep("following links", ELOOP);
}

// A temporary file's name: "." + base + "." + digits + "-" + digits + ".tmp".
std::string temporaryName(const std::string& base) {
    static std::atomic<unsigned> counter{0};
    return "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

bool isTemporaryName(std::string_view name, std::string_view base) {
    auto skip = [&name](std::string_view part) {
        if (!name.starts_with(part)) {
            return false;
        }
        name.remove_prefix(part.size());
        return true;
    };
    auto digits = [&name] {
        const auto n = std::min(name.find_first_not_of("0123456789"), name.size());
        name.remove_prefix(n);
        return n > 0;
    };
    return skip(".") && skip(base) && skip(".") && digits() && skip("-") && digits() &&
           name == ".tmp";
}

// The mark that this program puts on every temporary file it makes, so that a later store can
// tell a leftover of its own from a file that only looks like one: an extended attribute whose
// value names the file's own device and inode, which a copy of the file does not keep. Where the
// file system has no extended attributes, no file is marked and no leftover is ever removed.
constexpr const char* kMarkAttribute = "user.quarnel-clean.temporary";

std::string markOf(const struct stat& st) {
    return "temporary file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

void markTemporary(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0) {
        const std::string mark = markOf(st);
        (void)fsetxattr(fd, kMarkAttribute, mark.data(), mark.size(), 0);
    }
}

// True when the open file `fd`, whose status is `st`, carries this program's mark.
bool isMarkedTemporary(int fd, const struct stat& st) {
    const std::string mark = markOf(st);
    char value[128];
    const ssize_t n = fgetxattr(fd, kMarkAttribute, value, sizeof value);
    return n == static_cast<ssize_t>(mark.size()) && mark.compare(0, mark.size(), value, n) == 0;
}

// Takes the lock that marks a temporary file as in use. True also where the file system has no
// such locks: a file that no one can lock is never taken for stale.
bool lockTemporary(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno != EWOULDBLOCK;
        }
    }
    return true;
}

// Removes the temporary files of `base` in the directory that this program wrote and whose writer
// is gone. A name is no proof: a file is removed only when it is a regular file of the directory
// itself (no link is followed), belongs to this process's user, carries this program's mark on
// the file opened, its lock (which a live writer holds until its file is renamed or removed) is
// free, and the name still leads to the file locked. A writer's name holds its process id, but
// ids are reused and differ between namespaces, so the lock decides whether it is gone. Whatever
// fails here leaves the file alone.
void removeStaleTemporaryFiles(int dirFd, const std::string& base) {
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (isTemporaryName(entry->d_name, base)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);

    for (const std::string& name : names) {
        // Only a regular file is opened: opening a device can do something.
        struct stat named {};
        if (fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode)) {
            continue;
        }
        const UniqueFd fd(
            openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat stillNamed {};
        if (fd.ok() && fstat(fd.get(), &opened) == 0 && SameFile(opened, named) &&
            opened.st_uid == geteuid() && isMarkedTemporary(fd.get(), opened) &&
            flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, name.c_str(), &stillNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, stillNamed)) {
            unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

// The file that replaces the target, written and flushed, named in the directory and locked.
// Removed on destruction unless it was renamed.
class TemporaryFile {
public:
    TemporaryFile(int dirFd, std::string base) : dirFd(dirFd), base(std::move(base)) {}
    ~TemporaryFile() {
        // Removed while still locked, so that no other store takes it for stale meanwhile.
        if (!name.empty()) {
            unlinkat(dirFd, name.c_str(), 0);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file with `content`, with the owner and mode of `old` where there is one.
    void create(std::string_view content, const struct stat* old) {
        const mode_t mode = old != nullptr ? 0600 : 0666;
        if (!namedTemporaryFiles) {
            fd.reset(openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd.ok()) {
                // No one else can open the file before it has a name, so the lock is free; it
                // is marked before it has one, so that no moment leaves it named and unmarked.
                lockTemporary(fd.get());
                markTemporary(fd.get());
                fill(content, old);
                if (linkUnnamed()) {
                    return;
                }
                fd.reset();
            }
            // The file system offers no unnamed files, or this process cannot name one.
        }
        createNamed(mode);
        fill(content, old);
    }

    void renameOver(const std::string& targetName) {
        if (!takeStep(Step::Rename,
                      [&] { return renameat(dirFd, name.c_str(), dirFd, targetName.c_str()); })) {
            failStep("renaming", errno);
        }
        name.clear();
        // The file is the target now and no temporary file any more; a kill just before this
        // leaves the mark on it, where it does no harm, as no store takes the target's name for a
        // temporary one.
        (void)fremovexattr(fd.get(), kMarkAttribute);
    }

private:
    void fill(std::string_view content, const struct stat* old) {
        if (old != nullptr) {
            // Ownership first: changing the owner clears set-id bits that the mode then restores.
            // Only a privileged process may give a file away; others keep their own.
            struct stat mine {};
            if (fstat(fd.get(), &mine) == 0 &&
                (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid)) {
                (void)!fchown(fd.get(), old->st_uid, old->st_gid);
            }
            if (fchmod(fd.get(), old->st_mode & 07777) != 0) {
                failStep("setting permissions", errno);
            }
        }
        if (!WriteAll(fd.get(), content)) {
            failStep("writing", errno);
        }
        if (!takeStep(Step::FlushFile, [&] { return fsync(fd.get()); })) {
            failStep("flushing", errno);
        }
    }

    // Gives the finished unnamed file its temporary name, which is needed to rename it over the
    // target (linkat cannot replace a name). False where no link can be made.
    bool linkUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = temporaryName(base);
            // Through /proc any process can link its own file; AT_EMPTY_PATH needs a capability.
            if (linkat(AT_FDCWD, self.c_str(), dirFd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno != EEXIST &&
                 linkat(fd.get(), "", dirFd, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
                name = candidate;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    void createNamed(mode_t mode) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = temporaryName(base);
            fd.reset(
                openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (!fd.ok()) {
                if (errno == EEXIST) {
                    continue; // one left behind by a crash, whose removal failed
                }
                failStep("creating a temporary file", errno);
            }
            // At once: a kill before the mark leaves a file that no later store can prove its own.
            markTemporary(fd.get());
            // Between creating and locking, another store may have taken the file for stale and
            // removed it: the name must still lead to this file once it is locked.
            struct stat opened {};
            struct stat named {};
            if (lockTemporary(fd.get()) && fstat(fd.get(), &opened) == 0 &&
                fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(opened, named)) {
                name = candidate;
                return;
            }
        }
        failStep("creating a temporary file", EEXIST);
    }

    int dirFd;
    std::string base;
    std::string name; // empty while the file has none, and once it is renamed
    UniqueFd fd;
};

// Puts `content` in place of the file at `target` through a flushed temporary file beside it.
// `old` is the replaced file's status, or null where there is none yet.
void replaceFile(const std::string& target, std::string_view content, const struct stat* old) {
    const std::string dir = ExtractFilePath(target);
    const std::string targetName = target.substr(dir.size());
    // Short enough to stay within a file name's length however long the target's name is.
    const std::string base = targetName.substr(0, 200);

    const UniqueFd dirFd(open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.ok()) {
        failStep("opening the directory", errno);
    }
    removeStaleTemporaryFiles(dirFd.get(), base);
    {
        TemporaryFile temp(dirFd.get(), base);
        temp.create(content, old);
        temp.renameOver(targetName);
    }
    // Make the rename itself durable; the new content is in place whatever this gives.
    const UniqueFd syncFd(openat(dirFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (syncFd.ok()) {
        (void)takeStep(Step::FlushDirectory, [&] { return fsync(syncFd.get()); });
    }
}

} // namespace

FileContent ReadRegularFile(const std::string& path) {
    FileContent result;
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    auto failed = [&result](const char* step, int err) {
        result.status = FileContent::Status::Failed;
        result.failure = {step, std::strerror(err)};
        result.bytes.clear();
        return result;
    };
    if (!fd.ok()) {
        if (errno == ENOENT) {
            result.status = FileContent::Status::Missing;
            return result;
        }
        return failed("opening", errno);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        return failed("reading", errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return failed("reading", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    // Sized by the file, with room to see that it ends; a file that grows meanwhile is read on.
    std::string& content = result.bytes;
    std::size_t used = 0;
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (used == content.size()) {
            content.resize(content.size() * 2);
        }
        const ssize_t n = read(fd.get(), content.data() + used, content.size() - used);
        if (n > 0) {
            used += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return failed("reading", errno);
        }
    }
    content.resize(used);
    result.status = FileContent::Status::Read;
    return result;
}

std::optional<FileFailure> ReplaceFileContent(const std::string& path, std::string_view bytes) {
    try {
        const std::string target = resolveLinks(path);
        struct stat st {};
        const bool existed = stat(target.c_str(), &st) == 0;
        if (!existed && errno != ENOENT) {
            failStep("looking at the file", errno);
        }
        if (existed && !S_ISREG(st.st_mode)) {
            failStep("looking at the file", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        }
        // Renaming over a file would get past its write protection, which must hold as it would
        // for writing the file itself.
        if (existed && (st.st_mode & 0222) == 0) {
            failStep("the file is read-only", EACCES);
        }
        if (existed && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            failStep("the file is read-only", errno);
        }
        replaceFile(target, bytes, existed ? &st : nullptr);
        return std::nullopt;
    } catch (const StepFailed& e) {
        return e.failure;
    }
}

namespace file_replace_testing {

void UseNamedTemporaryFiles(bool named) {
    namedTemporaryFiles = named;
}

} // namespace file_replace_testing
