#include "FindFile.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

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

} // namespace

TSearchRec::~TSearchRec() {
    FindClose(*this);
}

int FindFirst(const std::string& mask, int /*attr*/, TSearchRec& rec) {
    FindClose(rec);
    std::string dirPart = ExtractFilePath(mask);
    rec.filePart = mask.substr(dirPart.size());
    if (dirPart.empty()) {
        dirPart = ".";
    }
    rec.dir = opendir(dirPart.c_str());
    if (rec.dir == nullptr) {
        return 1;
    }
    if (ReadMatching(rec) != 0) {
        FindClose(rec);
        return 1;
    }
    return 0;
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
