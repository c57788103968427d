#include "FindFile.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileUtils.h"

namespace {

bool SelectsEverything(const std::string& filePart) {
    return filePart == "*.*" || filePart == "*";
}

bool IsRealDirectory(DIR* dir, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type == DT_DIR;
    }
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode);
}

// Reads entries until one matches the record's file part; 0 when one was delivered.
int ReadMatching(TSearchRec& rec) {
    const bool everything = SelectsEverything(rec.filePart);
    while (const dirent* entry = readdir(rec.dir)) {
        if (!everything && fnmatch(rec.filePart.c_str(), entry->d_name, 0) != 0) {
            continue;
        }
        rec.Name = entry->d_name;
        rec.Attr = IsRealDirectory(rec.dir, entry) ? faDirectory : 0;
        return 0;
    }
    return 1;
}

// Takes over `fd` (closing it on failure) and delivers the first entry.
int StartWith(int fd, const std::string& mask, TSearchRec& rec) {
    if (fd < 0) {
        return 1;
    }
    rec.dir = fdopendir(fd);
    if (rec.dir == nullptr) {
        close(fd);
        return 1;
    }
    rec.filePart = mask.substr(ExtractFilePath(mask).size());
    if (ReadMatching(rec) != 0) {
        FindClose(rec);
        return 1;
    }
    return 0;
}

} // namespace

TSearchRec::~TSearchRec() {
    FindClose(*this);
}

int FindFirst(const std::string& mask, int /*attr*/, TSearchRec& rec) {
    FindClose(rec);
    std::string dirPart = ExtractFilePath(mask);
    if (dirPart.empty()) {
        dirPart = ".";
    }
    return StartWith(open(dirPart.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), mask, rec);
}

int FindFirstAt(int dirFd, const std::string& name, const std::string& mask, int /*attr*/,
                TSearchRec& rec) {
    FindClose(rec);
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return StartWith(fd, mask, rec);
}

int FindNext(TSearchRec& rec) {
    if (rec.dir == nullptr) {
        return 1;
    }
    return ReadMatching(rec);
}

void FindClose(TSearchRec& rec) {
    if (rec.dir != nullptr) {
        closedir(rec.dir);
        rec.dir = nullptr;
    }
}
