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
// the entry's mount (a bind mount is a mount of its own, though its device is the same): the
// home trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash, created when missing) when
// that lies on the same mount; otherwise the trash at the top directory of the entry's mount
// that ChooseTopdirTrash (TrashDirectories.h) picks: $topdir/.Trash/$uid under a sticky
// $topdir/.Trash, else $topdir/.Trash-$uid, each created with mode 0700; a trash directory that
// is a link or belongs to another user is not used. The info file (Path percent-encoded,
// absolute in the home trash and relative to $topdir there, DeletionDate in local time) is
// created first, exclusively; when the name is taken, both take a suffix: ".2" to ".9" first,
// then a random one of 16 hex digits, so the search costs the same however many entries of
// that name the trash holds. A name is shortened where the info file's name would not fit a
// directory entry, leaving room for the suffix. When the move fails the info file is removed
// again. An entry that is itself the top of a mount is not moved (EXDEV).
//
// On Windows the shell's recycle bin: SHFileOperationW(FO_DELETE) on the held directory's path
// and `name`, owned by the desktop window, with exactly FOF_NOCONFIRMATION | FOF_ALLOWUNDO |
// FOF_WANTNUKEWARNING (0x4050), so that an entry the bin cannot take is never deleted without the
// shell asking. Its non-zero result is the code returned; a request that ran but moved nothing
// (fAnyOperationsAborted) gives ERROR_CANCELLED (1223). `name` must be the entry that the
// enumeration holding `dir` delivered last; any other name gives ERROR_INVALID_NAME (123).
// The shell takes a plain path and parses it as Win32 does, which drops trailing dots and spaces
// and maps device names, so that "C:\p\a.\CVS" would name "C:\p\a\CVS". The path is handed
// over only when it names the entry in hand: each of its components, the project directory's
// and those above the entry included, keeps its name (winpath::KeepsItsComponents), and the path
// opened as the system resolves it gives the volume and the file id of the listed entry;
// otherwise nothing is handed over and the result is ERROR_INVALID_NAME (123), the error of that
// open, or, for a path of MAX_PATH units or more, ERROR_FILENAME_EXCED_RANGE (206).
// The request runs inside a SystemModalScope (SystemModal.h), as the shell's question is a modal
// window of the program's.
int SendToRecycleBin(DirRef dir, const std::string& name);
