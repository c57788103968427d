#include "FindFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "FileUtils.h"
#include "FindFileTesting.h"

namespace {

// The listing is read with getdents64 (glibc declares it and its record, dirent64) straight into
// the record's own buffer, which saves what readdir costs around it: fdopendir's fstat and fcntl
// calls per directory, and a DIR allocated for every level. A record takes d_reclen bytes of the
// buffer, often fewer than sizeof(dirent64): only its fields and its NUL-ended name are read.
using LinuxDirent64 = struct dirent64;

// Set by the tests (FindFileTesting.h) to take every type for unknown.
thread_local bool reportNoEntryTypes = false;

// Room for a few hundred entries: most directories of a project come in one call.
constexpr std::size_t kListingBytes = 32 * 1024;

// Listing buffers of closed records, taken by the next records of the thread: a walk opens and
// closes one record per directory, and a fresh 32 KiB from the heap each time costs more than
// most directories' entries do. As many are kept as a walk of that depth had open at once.
constexpr std::size_t kSpareListings = 64;
thread_local std::vector<std::unique_ptr<unsigned char[]>> spareListings;

} // namespace

struct TSearchRec::Platform {
    static bool IsRealDirectory(const TSearchRec& rec, const LinuxDirent64& entry) {
        const unsigned char type =
            reportNoEntryTypes ? static_cast<unsigned char>(DT_UNKNOWN) : entry.d_type;
        if (type != DT_UNKNOWN) {
            return type == DT_DIR;
        }
        struct stat st {};
        if (fstatat(rec.fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        return S_ISDIR(st.st_mode);
    }

    // Fills the listing with the next batch of entries; false at the end or on a read error.
    static bool ListMore(TSearchRec& rec) {
        if (!rec.listing && !spareListings.empty()) {
            rec.listing = std::move(spareListings.back());
            spareListings.pop_back();
        }
        if (!rec.listing) {
            // Not value-initialised: the kernel writes what is read.
            rec.listing.reset(new unsigned char[kListingBytes]);
        }
        rec.next = 0;
        rec.filled = 0;
        long got = 0;
        do {
            got = getdents64(rec.fd, rec.listing.get(), kListingBytes);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return false;
        }
        rec.filled = static_cast<std::size_t>(got);
        return true;
    }

    // Delivers entries until one matches the record's file part; 0 when one was delivered.
    static int ReadMatching(TSearchRec& rec) {
        for (;;) {
            if (rec.next >= rec.filled && !ListMore(rec)) {
                return 1;
            }
            const auto* entry =
                reinterpret_cast<const LinuxDirent64*>(rec.listing.get() + rec.next);
            rec.next += entry->d_reclen;
            if (!rec.everything && fnmatch(rec.filePart.c_str(), entry->d_name, 0) != 0) {
                continue;
            }
            rec.Name = std::string_view(entry->d_name, std::strlen(entry->d_name));
            rec.Attr = IsRealDirectory(rec, *entry) ? faDirectory : 0;
            rec.entryIno = entry->d_ino;
            return 0;
        }
    }

    // Takes over `fd` (closing it on failure) and delivers the first entry.
    static int StartWith(int fd, const std::string& mask, TSearchRec& rec) {
        if (fd < 0) {
            return errno;
        }
        // A descriptor left beside this one, or the directory is as good as unopened: a level
        // that held the last one could delete files and log no line to the log file.
        const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (spare < 0) {
            const int err = errno;
            close(fd);
            return err;
        }
        close(spare);
        rec.fd = fd;
        rec.SelectByMask(mask);
        rec.next = 0;
        rec.filled = 0;
        if (ReadMatching(rec) != 0) {
            FindClose(rec);
            return ENOENT;
        }
        return 0;
    }
};

OpenedDirectory::OpenedDirectory(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        status = EINVAL;
        return;
    }
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    status = fd < 0 ? errno : 0;
}

OpenedDirectory::OpenedDirectory(OpenedDirectory&& other) noexcept
    : status(other.status), fd(other.fd) {
    other.fd = -1;
    other.status = EBADF;
}

OpenedDirectory::~OpenedDirectory() {
    if (fd >= 0) {
        close(fd);
    }
}

bool OpenedDirectory::IsRoot() const {
    struct stat dir {};
    struct stat root {};
    return fd >= 0 && fstat(fd, &dir) == 0 && stat("/", &root) == 0 && SameFile(root, dir);
}

void RaiseDescriptorLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool IsResourceShortage(int status) {
    return status == EMFILE || status == ENFILE || status == ENOMEM;
}

bool IsAccessDenied(int status) {
    return status == EACCES || status == EPERM;
}

TSearchRec::~TSearchRec() {
    FindClose(*this);
}

int FindFirst(const std::string& mask, int attr, TSearchRec& rec) {
    return FindFirst(OpenedDirectory(ListedDirectory(mask)), mask, attr, rec);
}

int FindFirst(OpenedDirectory&& dir, const std::string& mask, int /*attr*/, TSearchRec& rec) {
    FindClose(rec);
    if (dir.fd < 0) {
        return dir.status != 0 ? dir.status : EBADF;
    }
    const int fd = dir.fd;
    dir.fd = -1;
    dir.status = EBADF;
    return TSearchRec::Platform::StartWith(fd, mask, rec);
}

int FindFirstAt(int dirFd, const std::string& name, const std::string& mask, int /*attr*/,
                TSearchRec& rec) {
    FindClose(rec);
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return TSearchRec::Platform::StartWith(fd, mask, rec);
}

int FindNext(TSearchRec& rec) {
    if (rec.fd < 0) {
        return 1;
    }
    return TSearchRec::Platform::ReadMatching(rec);
}

void FindClose(TSearchRec& rec) {
    rec.Name = {};
    if (rec.fd >= 0) {
        close(rec.fd);
        rec.fd = -1;
    }
    rec.next = 0;
    rec.filled = 0;
    if (rec.listing && spareListings.size() < kSpareListings) {
        spareListings.push_back(std::move(rec.listing));
    }
}

namespace find_file_testing {

void ReportNoEntryTypes(bool none) {
    reportNoEntryTypes = none;
}

} // namespace find_file_testing
