#include "CleanDirectory.h"

#include <cstring>

#include "CLog.h"
#include "FileUtils.h"
#include "FindFile.h"
#include "Recycle.h"
#include "TrashDirectories.h"
#include "Utils.h"

namespace {

bool MatchRest(const char* name, const char* pattern) {
    // Tested at every level, so that a trailing '*' also matches an empty rest.
    if (std::strcmp(pattern, "*") == 0) {
        return true;
    }
    if (*name == '\0') {
        return *pattern == '\0';
    }
    switch (*pattern) {
    case '*':
        return MatchRest(name, pattern + 1) || MatchRest(name + 1, pattern);
    case '?':
        return MatchRest(name + 1, pattern + 1);
    default:
        return *pattern == *name && MatchRest(name + 1, pattern + 1);
    }
}

} // namespace

bool WildcardMatch(const char* name, const char* pattern) {
    // A star and then plain bytes, the shape of every pattern in the list: the recursion tries
    // the bytes at every position of the name and succeeds exactly when the name ends with them
    // (the empty name never does). The walk asks this for every entry and pattern, so it is
    // answered directly.
    if (pattern[0] == '*' && pattern[1] != '\0' && std::strpbrk(pattern + 1, "*?") == nullptr) {
        const size_t nameLength = std::strlen(name);
        const size_t suffixLength = std::strlen(pattern + 1);
        return nameLength >= suffixLength &&
               std::memcmp(name + nameLength - suffixLength, pattern + 1, suffixLength) == 0;
    }
    return MatchRest(name, pattern);
}

namespace {

// What every level of one walk shares.
struct Walk {
    const RuleList& dirs;
    const RuleList& files;
    const WalkGoOn& goOn;
    const TrashDirectories trash;
};

// `dir` is the directory the entry was listed in; the path is only for the report.
void RecycleIfNamed(DirRef dir, const std::string& dirPart, const std::string& name,
                    const RuleList& dirs) {
    for (int i = 0; i < dirs.ItemCount(); ++i) {
        if (!dirs.Checked(i) || dirs.ItemText(i) != name) {
            continue;
        }
        const int status = SendToRecycleBin(dir, name);
        // The report carries the path escaped so that it stays one line.
        const std::string shown = EscapeControlBytes(dirPart + name);
        if (status == 0) {
            CLog::Instance()->Log("Dir %s deleted", shown.c_str());
        } else {
            CLog::Instance()->Log("Failed to delete %s with status %d", shown.c_str(), status);
        }
    }
}

void DeleteIfMatched(DirRef dir, const std::string& dirPart, const std::string& name,
                     const RuleList& files) {
    for (int i = 0; i < files.ItemCount(); ++i) {
        if (!files.Checked(i) || !WildcardMatch(name.c_str(), files.ItemText(i).c_str())) {
            continue;
        }
        const bool deleted = DeleteFileAt(dir, name);
        const std::string shown = EscapeControlBytes(dirPart + name);
        if (deleted) {
            CLog::Instance()->Log("File %s deleted", shown.c_str());
        } else {
            CLog::Instance()->Log("Failed to delete file %s", shown.c_str());
        }
    }
}

// One level: `rec` holds the open enumeration of the directory `mask` names, its first entry
// delivered. Everything is done relative to the enumeration's descriptor; a sub-directory is
// opened from it, so a directory swapped for a link after it was listed is not followed.
void CleanLevel(const std::string& mask, TSearchRec& rec, const Walk& walk) {
    const std::string dirPart = ExtractFilePath(mask);
    do {
        if (walk.goOn && !walk.goOn()) {
            break;
        }
        if ((rec.Attr & faDirectory) != 0) {
            if (rec.Name == "." || rec.Name == ".." || walk.trash.IsTrash(rec.Dir(), rec.Name)) {
                continue;
            }
            RecycleIfNamed(rec.Dir(), dirPart, rec.Name, walk.dirs);
            // Also after a successful recycle: the deeper level then finds nothing to open.
            if (mask.size() + rec.Name.size() < kMaxPath - 1) {
                const std::string subMask = MakeSubdirMask(mask, rec.Name);
                TSearchRec sub;
                if (FindFirstAt(rec.Dir(), rec.Name, subMask, faAnyFile, sub) == 0) {
                    CleanLevel(subMask, sub, walk);
                    FindClose(sub);
                }
            }
        } else {
            DeleteIfMatched(rec.Dir(), dirPart, rec.Name, walk.files);
        }
    } while (FindNext(rec) == 0);
}

} // namespace

void CleanDirectory(std::string mask, const RuleList& dirs, const RuleList& files,
                    const WalkGoOn& goOn) {
    // The top directory is opened once, by its path (a link the user named is followed).
    TSearchRec rec;
    if (FindFirst(mask, faAnyFile, rec) != 0) {
        return;
    }
    const Walk walk{dirs, files, goOn, TrashDirectories()};
    // The user's trash is never cleaned, not even when it is named as the project.
    if (!walk.trash.Contains(rec.Dir())) {
        CleanLevel(mask, rec, walk);
    }
    FindClose(rec);
}
