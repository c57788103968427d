#include "CleanDirectory.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileUtils.h"
#include "FindFile.h"
#include "Recycle.h"
#include "TrashDirectories.h"
#include "Utils.h"
#include "WalkLines.h"
#include "WildcardMatch.h"

namespace {

// What every level of one walk shares.
struct Walk {
    const RuleList& dirs;
    const RuleList& files;
    const WalkGoOn& goOn;
    const WalkPace pace;
    const TrashDirectories trash;
    // The clean's moves into the trash: each trash resolved once, the records flushed at the end.
    RecycleSession recycle;
    // The file patterns made ready, by index, as the list's texts are met (they never change).
    std::vector<WildcardPattern> patterns{};
    // The items ticked when the lists were last read (ReadTicks): what an entry visits.
    std::vector<const std::string*> tickedDirs{};
    std::vector<const WildcardPattern*> tickedFiles{};
    // The last bytes that a name may end with to match one of tickedFiles (every byte when one
    // of them may match any ending): most names are told apart by this alone.
    std::array<bool, 256> fileEnds{};
    // Entries to go before goOn is asked again; true once the walk stops.
    unsigned untilGoOn = 1;
    bool stopped = false;
    // The directory part of the level's mask, for the log lines. One buffer for the whole walk:
    // each level appends its part and takes it off again, and a line appends the entry's name
    // only while it is logged.
    std::string path;
    // Whether path's bytes need no escape (NeedsNoEscape), so that a line checks only the name.
    bool plainPath = false;
    // The matching file's name as the deletion takes it, in one buffer for the whole walk.
    std::string fileName{};
    // The directory that stopped the walk for want of resources, logged once every level let go.
    WalkOutcome outcome{};

    // Logs one line of `kind` for the entry `name` of the directory in hand.
    void Report(WalkLineKind kind, std::string_view name, int status = 0) {
        const std::size_t dirPartLength = path.size();
        path.append(name);
        LogWalkLine(kind, path, status, plainPath ? dirPartLength : 0);
        path.resize(dirPartLength);
    }

    // Both lists' ticks as they are now, gathered into the items an entry visits.
    void ReadTicks() {
        tickedDirs.clear();
        const unsigned char* dirTicks = dirs.TickBytes();
        const int dirCount = dirs.ItemCount();
        for (int i = 0; i < dirCount; ++i) {
            if (dirTicks != nullptr ? dirTicks[i] != 0 : dirs.Checked(i)) {
                tickedDirs.push_back(&dirs.ItemText(i));
            }
        }
        const int fileCount = files.ItemCount();
        while (patterns.size() < static_cast<std::size_t>(fileCount)) {
            patterns.emplace_back(files.ItemText(static_cast<int>(patterns.size())));
        }
        tickedFiles.clear();
        fileEnds.fill(false);
        const unsigned char* fileTicks = files.TickBytes();
        for (int i = 0; i < fileCount; ++i) {
            if (fileTicks != nullptr ? fileTicks[i] != 0 : files.Checked(i)) {
                const WildcardPattern& pattern = patterns[static_cast<std::size_t>(i)];
                tickedFiles.push_back(&pattern);
                if (pattern.LastByte() < 0) {
                    fileEnds.fill(true);
                } else {
                    fileEnds[static_cast<std::size_t>(pattern.LastByte())] = true;
                }
            }
        }
    }

    // Whether the walk stops before the next entry: goOn, when there is one, asked (and the
    // ticks read after it) when its turn has come, stopNow otherwise.
    bool Stops() {
        if (stopped) {
            return true;
        }
        if (--untilGoOn == 0) {
            untilGoOn = pace.goOnEvery == 0 ? 1 : pace.goOnEvery;
            // Only goOn lets anything else run, so only after it can a tick have changed.
            if (goOn) {
                stopped = !goOn();
                ReadTicks();
            }
        } else if (pace.stopNow != nullptr) {
            stopped = pace.stopNow();
        }
        return stopped;
    }
};

// The directory entry `name` of the directory `dir` was listed in, with the identity `listedId`;
// walk.path is that directory's, for the report and the trash's record. True when the walk is
// not to enter it: it went to the trash, or what the name names now is not what was listed
// (IsNotTheListedEntry, Recycle.h).
bool RecycleIfNamed(DirRef dir, const std::string& name, std::uint64_t listedId, Walk& walk) {
    bool leave = false;
    for (const std::string* text : walk.tickedDirs) {
        if (*text != name) {
            continue;
        }
        const int status = walk.recycle.Send(dir, name, listedId, walk.path);
        // The report carries the path escaped so that it stays one line.
        if (status == 0) {
            walk.Report(WalkLineKind::DirDeleted, name);
            leave = true;
        } else {
            walk.Report(WalkLineKind::DirFailed, name, status);
            leave = leave || IsNotTheListedEntry(status);
        }
    }
    return leave;
}

// `name` is followed by a NUL, as the enumeration delivers it.
void DeleteIfMatched(DirRef dir, std::string_view name, Walk& walk) {
    if (name.empty() || !walk.fileEnds[static_cast<unsigned char>(name.back())]) {
        return;
    }
    bool named = false;
    for (const WildcardPattern* pattern : walk.tickedFiles) {
        if (!pattern->Matches(name.data(), name.size())) {
            continue;
        }
        if (!named) {
            walk.fileName.assign(name);
            named = true;
        }
        if (DeleteFileAt(dir, walk.fileName)) {
            walk.Report(WalkLineKind::FileDeleted, name);
        } else {
            walk.Report(WalkLineKind::FileFailed, name);
        }
    }
}

// One level: `rec` holds the open enumeration of the directory `mask` names, its first entry
// delivered, and walk.path holds the mask's directory part. `maskLength` is PathLength(mask).
// Everything is done relative to the enumeration's descriptor; a sub-directory is opened from
// it, so a directory swapped for a link after it was listed is not followed.
void CleanLevel(const std::string& mask, std::size_t maskLength, TSearchRec& rec, Walk& walk) {
    const std::size_t dirPartLength = walk.path.size();
    do {
        if (walk.Stops()) {
            break;
        }
        if ((rec.Attr & faDirectory) == 0) {
            DeleteIfMatched(rec.Dir(), rec.Name, walk);
            continue;
        }
        if (rec.Name == "." || rec.Name == "..") {
            continue;
        }
        // Kept: the name in rec lasts only until its next entry, and a directory is rare.
        const std::string name(rec.Name);
        if (walk.trash.IsTrash(rec.Dir(), name)) {
            continue;
        }
        // A directory that went to the trash, or that the trash refused as not the one listed,
        // is not looked for again: what the name may name now is not what was listed. The bound
        // counts characters as the system's path limit does, not bytes; the sub-mask is this mask
        // with the name and a separator put in before its file part, and no character spans the
        // separators, so its length adds up.
        if (RecycleIfNamed(rec.Dir(), name, rec.EntryId(), walk)) {
            continue;
        }
        const std::size_t nameLength = PathLength(name);
        if (maskLength + nameLength < kMaxPath - 1) {
            const std::string subMask = MakeSubdirMask(mask, name);
            TSearchRec sub;
            const int opened = FindFirstAt(rec.Dir(), name, subMask, faAnyFile, sub);
            if (IsResourceShortage(opened)) {
                walk.outcome = {opened, walk.path + name};
                walk.stopped = true;
                break;
            }
            if (opened == 0) {
                walk.path.assign(subMask, 0, subMask.size() - (mask.size() - dirPartLength));
                // The separator put in after the name never needs an escape.
                const bool plainHere = walk.plainPath;
                walk.plainPath = plainHere && NeedsNoEscape(name);
                CleanLevel(subMask, maskLength + nameLength + 1, sub, walk);
                walk.plainPath = plainHere;
                walk.path.resize(dirPartLength);
                FindClose(sub);
            }
        }
    } while (FindNext(rec) == 0);
}

} // namespace

WalkOutcome CleanDirectory(OpenedDirectory top, std::string mask, const RuleList& dirs,
                           const RuleList& files, const WalkGoOn& goOn, WalkPace pace) {
    const std::string path = ExtractFilePath(mask);
    TSearchRec rec;
    const int opened = FindFirst(std::move(top), mask, faAnyFile, rec);
    if (opened != 0) {
        if (!IsResourceShortage(opened)) {
            return {};
        }
        // The directory as the user named it, without the separator the mask put after it.
        const std::size_t length = path.size() > 1 ? path.size() - 1 : path.size();
        WalkOutcome outcome{opened, path.substr(0, length)};
        LogWalkLine(WalkLineKind::DirUnopened, outcome.dir, outcome.status);
        return outcome;
    }
    Walk walk{.dirs = dirs,
              .files = files,
              .goOn = goOn,
              .pace = pace,
              .trash = TrashDirectories(),
              .recycle = RecycleSession(rec.Dir(), path),
              .path = path};
    walk.plainPath = NeedsNoEscape(walk.path);
    // The user's trash is never cleaned, not even when it is named as the project.
    if (!walk.trash.Contains(rec.Dir())) {
        walk.ReadTicks();
        CleanLevel(mask, PathLength(mask), rec, walk);
    }
    walk.recycle.End(); // also when the walk was stopped
    FindClose(rec);
    // Logged only now: the levels held every descriptor that the log file's append may need.
    if (walk.outcome.status != 0) {
        LogWalkLine(WalkLineKind::DirUnopened, walk.outcome.dir, walk.outcome.status);
    }
    return walk.outcome;
}

WalkOutcome CleanDirectory(std::string mask, const RuleList& dirs, const RuleList& files,
                           const WalkGoOn& goOn, WalkPace pace) {
    OpenedDirectory top(ListedDirectory(mask));
    return CleanDirectory(std::move(top), std::move(mask), dirs, files, goOn, pace);
}
