#include "CleanDirectory.h"

#include <cstring>

#include "CLog.h"
#include "FileUtils.h"
#include "FindFile.h"
#include "Recycle.h"
#include "Utils.h"

bool WildcardMatch(const char* name, const char* pattern) {
    // Tested at every level, so that a trailing '*' also matches an empty rest.
    if (std::strcmp(pattern, "*") == 0) {
        return true;
    }
    if (*name == '\0') {
        return *pattern == '\0';
    }
    switch (*pattern) {
    case '*':
        return WildcardMatch(name, pattern + 1) || WildcardMatch(name + 1, pattern);
    case '?':
        return WildcardMatch(name + 1, pattern + 1);
    default:
        return *pattern == *name && WildcardMatch(name + 1, pattern + 1);
    }
}

namespace {

void RecycleIfNamed(const std::string& dirPart, const std::string& name, const RuleList& dirs) {
    for (int i = 0; i < dirs.ItemCount(); ++i) {
        if (!dirs.Checked(i) || dirs.ItemText(i) != name) {
            continue;
        }
        const std::string path = dirPart + name;
        const int status = SendToRecycleBin(path);
        // The report carries the path escaped so that it stays one line; the request used the
        // raw bytes.
        const std::string shown = EscapeControlBytes(path);
        if (status == 0) {
            CLog::Instance()->Log("Dir %s deleted", shown.c_str());
        } else {
            CLog::Instance()->Log("Failed to delete %s with status %d", shown.c_str(), status);
        }
    }
}

void DeleteIfMatched(const std::string& dirPart, const std::string& name, const RuleList& files) {
    for (int i = 0; i < files.ItemCount(); ++i) {
        if (!files.Checked(i) || !WildcardMatch(name.c_str(), files.ItemText(i).c_str())) {
            continue;
        }
        const std::string path = dirPart + name;
        const bool deleted = DeleteFileA(path);
        const std::string shown = EscapeControlBytes(path);
        if (deleted) {
            CLog::Instance()->Log("File %s deleted", shown.c_str());
        } else {
            CLog::Instance()->Log("Failed to delete file %s", shown.c_str());
        }
    }
}

} // namespace

void CleanDirectory(std::string mask, const RuleList& dirs, const RuleList& files,
                    const WalkGoOn& goOn) {
    TSearchRec rec;
    if (FindFirst(mask, faAnyFile, rec) != 0) {
        return;
    }
    const std::string dirPart = ExtractFilePath(mask);
    do {
        if (goOn && !goOn()) {
            break;
        }
        if ((rec.Attr & faDirectory) != 0) {
            if (rec.Name == "." || rec.Name == "..") {
                continue;
            }
            RecycleIfNamed(dirPart, rec.Name, dirs);
            // Also after a successful recycle: the deeper level then finds nothing to enumerate.
            if (mask.size() + rec.Name.size() < kMaxPath - 1) {
                CleanDirectory(MakeSubdirMask(mask, rec.Name), dirs, files, goOn);
            }
        } else {
            DeleteIfMatched(dirPart, rec.Name, files);
        }
    } while (FindNext(rec) == 0);
    FindClose(rec);
}
