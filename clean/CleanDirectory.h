#pragma once

#include <functional>
#include <string>

#include "RuleList.h"

// Asked by the walk before it takes each entry; the walk stops (every level returns without
// taking another entry) once it answers false, and must keep answering false from then on. An
// empty function always goes on.
using WalkGoOn = std::function<bool()>;

// Walks the tree that `mask` ("<dir>/*.*") names, depth-first and pre-order: each real directory
// whose name equals a ticked entry of `dirs` goes to the trash, each other entry whose name
// matches a ticked pattern of `files` is deleted, and every attempt is logged as one line through
// CLog: "Dir %s deleted", "Failed to delete %s with status %d" (the trash's non-zero code),
// "File %s deleted" or "Failed to delete file %s", with the full path (directory part of the
// mask and entry name) as ShownPath gives it: escaped, and shortened in its middle where the
// line would not hold it whole, so that every line ends with its outcome. File patterns are
// matched with WildcardMatch; every ticked item that matches makes its own attempt. A
// sub-directory is entered, whether or not it was sent to the trash, while mask length plus
// name length, counted as PathLength counts them (Utils.h), stays below kMaxPath - 1. "." and ".."
// are skipped. Symbolic links are never entered nor trashed; a matching link is deleted itself. A
// mask whose directory cannot be enumerated logs nothing. Both lists are asked afresh at every
// entry. `goOn` is asked before each entry (see WalkGoOn).
//
// The directory part of the top mask is opened once, as a path; everything below is reached
// from open descriptors (a sub-directory opened without following links, files deleted and
// directories trashed relative to their parent's descriptor), so a tree changed under the walk
// cannot lead it outside: the paths serve only the log lines and the length bound. The user's
// trash directories (TrashDirectories) are neither entered nor matched nor reported, and a top
// directory inside one is not walked at all.
void CleanDirectory(std::string mask, const RuleList& dirs, const RuleList& files,
                    const WalkGoOn& goOn = {});
