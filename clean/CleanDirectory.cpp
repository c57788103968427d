#include "CleanDirectory.h"

#include <cstring>

#include "CLog.h"
#include "FileUtils.h"
#include "FindFile.h"
#include "Recycle.h"
#include "ShownPath.h"
#include "TrashDirectories.h"
#include "Utils.h"
#include "WildcardMatch.h"

namespace {

// What every level of one walk shares.
struct Walk {
    const RuleList& dirs;
    const RuleList& files;
    const WalkGoOn& goOn;
    const TrashDirectories trash;
};

// `path` as the line of `format` shows it, where `format` holds one %s for it and `others` is
// what the format's other conversions put in: shortened where the line would not hold it whole,
// so that the line keeps its outcome at its end.
std::string Shown(const std::string& path, const char* format, const std::string& others = {}) {
    const std::size_t fixed = std::strlen(format) - (others.empty() ? 2 : 4) + others.size();
    return ShownPath(path, CLog::kMaxMessageLength - fixed);
}

// `dir` is the directory the entry was listed in; the path is only for the report.
void RecycleIfNamed(DirRef dir, const std::string& dirPart, const std::string& name,
                    const RuleList& dirs) {
    for (int i = 0; i < dirs.ItemCount(); ++i) {
        if (!dirs.Checked(i) || dirs.ItemText(i) != name) {
            continue;
        }
        const int status = SendToRecycleBin(dir, name);
        // The report carries the path escaped so that it stays one line.
        if (status == 0) {
            static constexpr char kDeleted[] = "Dir %s deleted";
            CLog::Instance()->Log(kDeleted, Shown(dirPart + name, kDeleted).c_str());
        } else {
            static constexpr char kFailed[] = "Failed to delete %s with status %d";
            const std::string shown = Shown(dirPart + name, kFailed, std::to_string(status));
            CLog::Instance()->Log(kFailed, shown.c_str(), status);
        }
    }
}

void DeleteIfMatched(DirRef dir, const std::string& dirPart, const std::string& name,
                     const RuleList& files) {
    for (int i = 0; i < files.ItemCount(); ++i) {
        if (!files.Checked(i) || !WildcardMatch(name.c_str(), files.ItemText(i).c_str())) {
            continue;
        }
        static constexpr char kDeleted[] = "File %s deleted";
        static constexpr char kFailed[] = "Failed to delete file %s";
        if (DeleteFileAt(dir, name)) {
            CLog::Instance()->Log(kDeleted, Shown(dirPart + name, kDeleted).c_str());
        } else {
            CLog::Instance()->Log(kFailed, Shown(dirPart + name, kFailed).c_str());
        }
    }
}

// One level: `rec` holds the open enumeration of the directory `mask` names, its first entry
// delivered. Everything is done relative to the enumeration's descriptor; a sub-directory is
// opened from it, so a directory swapped for a link after it was listed is not followed.
void CleanLevel(const std::string& mask, TSearchRec& rec, const Walk& walk) {
    const std::string dirPart = ExtractFilePath(mask);
    // The bound counts characters as the system's path limit does, not bytes.
    const std::size_t maskLength = PathLength(mask);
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
            if (maskLength + PathLength(rec.Name) < kMaxPath - 1) {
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
