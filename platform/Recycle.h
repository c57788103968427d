#pragma once

#include <string>

// Moves the file or directory at `path` (bytes, as the file system names it), with everything in
// it, to the desktop trash of the user (freedesktop.org trash: $XDG_DATA_HOME/Trash, or the
// trash directory at the top of the mount the path lies on). Asks no confirmation and never
// deletes anything permanently in place of the move.
// Returns 0 on success, otherwise a non-zero code: the GIO error code, or -1 where GIO reports
// its generic failure (whose code is 0).
int SendToRecycleBin(const std::string& path);
