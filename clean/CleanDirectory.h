#pragma once

#include <functional>
#include <string>

#include "FindFile.h"
#include "RuleList.h"

// Asked by the walk before an entry, as often as WalkPace says; the walk stops (every level
// returns without taking another entry) once it answers false. An empty function always goes on.
using WalkGoOn = std::function<bool()>;

// How often the walk asks goOn, and what it reads before the entries in between: a walk that
// lets the event loop run only every so many entries need not pay a std::function call at each.
struct WalkPace {
    // goOn is asked before the first entry and then before every goOnEvery-th one after it
    // (0 counts as 1: before each entry). The entries are counted over the whole walk.
    unsigned goOnEvery = 1;
    // When set, asked before each of the other entries (a plain function, cheap enough for
    // every entry): the walk stops once it answers true, as when goOn answers false.
    bool (*stopNow)() = nullptr;
};

// Walks the tree that `mask` ("<dir>/*.*") names, depth-first and pre-order: each real directory
// whose name equals a ticked entry of `dirs` goes to the trash, each other entry whose name
// matches a ticked pattern of `files` is deleted, and every attempt is logged as one line through
// CLog: "Dir %s deleted", "Failed to delete %s with status %d" (the trash's non-zero code),
// "File %s deleted" or "Failed to delete file %s", with the full path (directory part of the
// mask and entry name) as ShownPath gives it: escaped, and shortened in its middle where the
// line would not hold it whole, so that every line ends with its outcome. File patterns are
// matched with WildcardMatch; every ticked item that matches makes its own attempt. A
// sub-directory that did not go to the trash (one that did is gone, and whatever took its name
// since is not what was listed) is entered while mask length plus
// name length, counted as PathLength counts them (Utils.h), stays below kMaxPath - 1. "." and ".."
// are skipped. Symbolic links are never entered nor trashed; a matching link is deleted itself.
// Both lists' counts and ticks are read before the first entry and again right after each time
// goOn is asked (with the default pace and a goOn: before every entry): a list whose ticks change
// only while goOn runs, as the main window's do (their itemChanged comes from the event loop, which
// only goOn lets run), is thus seen by every entry as it is at that moment, and an entry visits
// only the items ticked then. Their texts, which never change (RuleList), are read by reference,
// each file pattern made ready once per walk. `goOn` and `pace.stopNow` are asked as WalkPace says.
//
// Directories go to the trash through one RecycleSession (Recycle.h) for the whole walk, ended
// when the walk ends or stops: each only when it is still the entry listed.
//
// The walk starts from `top`, the directory that the caller opened by the mask's directory part
// and checked as the object it holds (FindFile.h); everything below is reached from open
// descriptors (a sub-directory opened without following links, files deleted and directories
// trashed relative to their parent's descriptor), so a tree changed under the walk cannot lead
// it outside: the paths serve only the log lines and the length bound. The user's trash
// directories (TrashDirectories) are neither entered nor matched nor reported, and a top
// directory inside one is not walked at all.
// A directory that cannot be opened because it may not be read is skipped without a line. One
// that cannot be opened for want of descriptors or memory (IsResourceShortage), the top one
// included, stops the walk: once every level has let go of its directory, it logs
// "Failed to open directory %s with status %d" (the open's errno, on Windows the system's error
// code) and returns that directory and status.
struct WalkOutcome {
    int status = 0;  // 0 when nothing stopped the walk but goOn or stopNow
    std::string dir; // the directory's path as the line shows it, before escaping
};
WalkOutcome CleanDirectory(OpenedDirectory top, std::string mask, const RuleList& dirs,
                           const RuleList& files, const WalkGoOn& goOn = {}, WalkPace pace = {});

// As above, with the mask's directory part opened here (".": when it has none).
WalkOutcome CleanDirectory(std::string mask, const RuleList& dirs, const RuleList& files,
                           const WalkGoOn& goOn = {}, WalkPace pace = {});
