#include "CleanDirectory.h"

#include <string>
#include <vector>

#include "FileUtils.h"
#include "FindFile.h"
#include "Recycle.h"
#include "TrashDirectories.h"
#include "Utils.h"
#include "WalkLines.h"
#include "WildcardMatch.h"

namespace {

// Item `index`'s tick as `list` holds it now.
bool Ticked(const RuleList& list, const unsigned char* ticks, int index) {
    return ticks != nullptr ? ticks[index] != 0 : list.Checked(index);
}

// What every level of one walk shares.
struct Walk {
    const RuleList& dirs;
    const RuleList& files;
    const WalkGoOn& goOn;
    const TrashDirectories trash;
    // The file patterns made ready, by index, as the list's texts are met (they never change).
    mutable std::vector<WildcardPattern> patterns;
    // The directory part of the level's mask, for the log lines. One buffer for the whole walk:
    // each level appends its part and takes it off again, and a line appends the entry's name
    // only while it is logged.
    mutable std::string path;

    // Logs one line of `kind` for the entry `name` of the directory in hand.
    void Report(WalkLineKind kind, const std::string& name, int status = 0) const {
        const std::size_t dirPartLength = path.size();
        path.append(name);
        LogWalkLine(kind, path, status);
        path.resize(dirPartLength);
    }

    const WildcardPattern& Pattern(int index) const {
        while (patterns.size() <= static_cast<std::size_t>(index)) {
            patterns.emplace_back(files.ItemText(static_cast<int>(patterns.size())));
        }
        return patterns[static_cast<std::size_t>(index)];
    }
};

// The entry `name` of the directory `dir` was listed in; walk.path is that directory's, for the
// report only.
void RecycleIfNamed(DirRef dir, const std::string& name, const Walk& walk) {
    const RuleList& dirs = walk.dirs;
    const int count = dirs.ItemCount();
    const unsigned char* ticks = dirs.TickBytes();
    for (int i = 0; i < count; ++i) {
        if (!Ticked(dirs, ticks, i) || dirs.ItemText(i) != name) {
            continue;
        }
        const int status = SendToRecycleBin(dir, name);
        // The report carries the path escaped so that it stays one line.
        if (status == 0) {
            walk.Report(WalkLineKind::DirDeleted, name);
        } else {
            walk.Report(WalkLineKind::DirFailed, name, status);
        }
    }
}

void DeleteIfMatched(DirRef dir, const std::string& name, const Walk& walk) {
    const RuleList& files = walk.files;
    const int count = files.ItemCount();
    const unsigned char* ticks = files.TickBytes();
    for (int i = 0; i < count; ++i) {
        if (!Ticked(files, ticks, i) || !walk.Pattern(i).Matches(name.c_str(), name.size())) {
            continue;
        }
        if (DeleteFileAt(dir, name)) {
            walk.Report(WalkLineKind::FileDeleted, name);
        } else {
            walk.Report(WalkLineKind::FileFailed, name);
        }
    }
}

// One level: `rec` holds the open enumeration of the directory `mask` names, its first entry
// delivered, and walk.path holds the mask's directory part. Everything is done relative to the
// enumeration's descriptor; a sub-directory is opened from it, so a directory swapped for a link
// after it was listed is not followed.
void CleanLevel(const std::string& mask, TSearchRec& rec, const Walk& walk) {
    const std::size_t dirPartLength = walk.path.size();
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
            RecycleIfNamed(rec.Dir(), rec.Name, walk);
            // Also after a successful recycle: the deeper level then finds nothing to open.
            if (maskLength + PathLength(rec.Name) < kMaxPath - 1) {
                const std::string subMask = MakeSubdirMask(mask, rec.Name);
                TSearchRec sub;
                if (FindFirstAt(rec.Dir(), rec.Name, subMask, faAnyFile, sub) == 0) {
                    walk.path.assign(subMask, 0, subMask.size() - (mask.size() - dirPartLength));
                    CleanLevel(subMask, sub, walk);
                    walk.path.resize(dirPartLength);
                    FindClose(sub);
                }
            }
        } else {
            DeleteIfMatched(rec.Dir(), rec.Name, walk);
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
    const Walk walk{dirs, files, goOn, TrashDirectories(), {}, ExtractFilePath(mask)};
    // The user's trash is never cleaned, not even when it is named as the project.
    if (!walk.trash.Contains(rec.Dir())) {
        CleanLevel(mask, rec, walk);
    }
    FindClose(rec);
}
