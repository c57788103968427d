#pragma once

#include <cstdint>
#include <memory>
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
//
// A move of its own: the trash is resolved for it alone and its record made durable before it
// returns (RecycleSession below, for one move), and what arrives in the trash must be the entry
// looked at right before the move (else it is put back, ESTALE). A walk uses a RecycleSession.
int SendToRecycleBin(DirRef dir, const std::string& name);

// Whether a move's `status` says that what the name names now is not the entry listed (on
// Linux ESTALE), so that a walk does not go into it either. The Windows move never says so: its
// walk checks an entry's file id whenever it opens one.
bool IsNotTheListedEntry(int status);

// The moves of one clean, each as SendToRecycleBin makes it, with what they share held from the
// first move to End():
//   - each trash met (one per mount): its files/ and info/ descriptors and its mount, resolved
//     at the first move that needs it (a directory made only where opening it fails), and
//     resolved again only after a move into it failed;
//   - the next free number of each name, so that a trash full of entries of that name is tried
//     once: after ".9" the names are random from the start;
//   - nothing is made durable per move: End() (or the destructor) flushes each trash that took
//     an entry once (syncfs of its file system), so that after a crash every entry moved has its
//     complete info file. A crash before End() can leave moved entries whose info files are
//     empty; the info file is still written before its move.
// Only the entry in hand is moved: `listedId` is the inode the listing showed for it
// (TSearchRec::EntryId). Right before the move the entry at `name` must be a directory (not a
// link) on the directory's device with that inode, and right after it what arrived in the trash
// must be that directory; otherwise nothing is moved or what arrived is put back under its name
// (never replacing anything), its info file removed, and the result is ESTALE. What cannot be put
// back (its name taken meanwhile) stays in the trash with its info file, to be restored from
// there; the result is ESTALE too.
// `dirPath` is the path of `dir` as the walk built it from the top directory's path given to the
// constructor (with a trailing separator); the info file's Path is the top directory's path as
// the kernel knows it (asked once per session) followed by the rest of `dirPath`.
// On Windows nothing is held: the shell finds the bin for each request and writes its records
// itself; the listed entry's file id is the held directory's (HeldDirectory::entryId).
class RecycleSession {
public:
    // The walk's top directory and its path; the default, for a session whose moves are not below
    // one top, asks each move's directory for its path.
    RecycleSession();
    RecycleSession(DirRef top, std::string topPath);
    ~RecycleSession();
    RecycleSession(const RecycleSession&) = delete;
    RecycleSession& operator=(const RecycleSession&) = delete;

    int Send(DirRef dir, const std::string& name, std::uint64_t listedId,
             const std::string& dirPath);

    // Makes the records of the moves so far durable; the session can go on moving.
    void End();

    struct State;

private:
    friend int SendToRecycleBin(DirRef dir, const std::string& name);
    std::unique_ptr<State> state;
};
