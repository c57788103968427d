#pragma once

#include <string>

#include "DirRef.h"

// Moves the entry `name` of the directory that `dir` refers to, with everything in it, into the
// user's desktop trash, as the freedesktop.org trash layout has it, and returns 0; on
// failure returns a non-zero code (the errno of the step that failed) and leaves the entry where
// it was. It asks no confirmation, never copies, and never deletes anything in place of the move.
//
// The entry is moved with renameat from `dirFd`, so no path to it is resolved: a directory of its
// path swapped for a link meanwhile cannot make it move anything else. The trash is the one of
// the entry's file system: the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) when that lies on the same device; otherwise, at the top directory of the
// mount the entry lies in, $topdir/.Trash/$uid when $topdir/.Trash is a real directory with the
// sticky bit set, else $topdir/.Trash-$uid (created with mode 0700). A trash directory that is a
// link or belongs to another user is not used. The info file (Path percent-encoded, absolute in
// the home trash and relative to $topdir there, DeletionDate in local time) is created first,
// exclusively; on a clash of names both get the next free ".N" suffix; when the move fails the
// info file is removed again.
//
// On Windows the shell's recycle bin: SHFileOperationW(FO_DELETE) on the held directory's path
// and `name`, owned by the desktop window, with exactly FOF_NOCONFIRMATION | FOF_ALLOWUNDO |
// FOF_WANTNUKEWARNING (0x4050), so that an entry the bin cannot take is never deleted without the
// shell asking. Its non-zero result is the code returned; a request that ran but moved nothing
// (fAnyOperationsAborted) gives ERROR_CANCELLED (1223). A name that is not a plain entry name
// gives ERROR_INVALID_NAME (123).
int SendToRecycleBin(DirRef dir, const std::string& name);

// Recognises the user's trash directories, so that a walk can leave them alone: the home trash,
// and the ".Trash" and ".Trash-<uid>" directories at the top of a mount. Where the home trash is
// comes from the environment when the object is made. On Windows the system's folders at a
// volume's root: "$Recycle.Bin" and "System Volume Information" (in any letter case).
class TrashDirectories {
public:
    TrashDirectories();

    // True when the entry `name` of the directory that `dir` refers to is one of the trash
    // directories. Cheap for every other name: a name is looked at more closely only when it is
    // the home trash's own or begins with ".Trash".
    bool IsTrash(DirRef dir, const std::string& name) const;

    // True when the directory that `dir` refers to is a trash directory or lies inside one.
    bool Contains(DirRef dir) const;

#ifndef _WIN32
private:
    std::string homeTrash;     // its path, "" where there is no home
    std::string homeTrashName; // the name it has in its parent directory, links resolved
#endif
};
