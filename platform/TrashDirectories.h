#pragma once

// Where the user's trash directories are, as the freedesktop.org trash layout has it: the policy
// that chooses the trash an entry goes to, its safety checks, and the recognition of trash
// directories that lets a walk leave them alone. The move itself is SendToRecycleBin (Recycle.h).

#include <string>

#include "DirRef.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "UniqueFd.h"
#endif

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

#ifndef _WIN32

// ---- The policy: pure functions of what stat answers, so that every case is a table row.

// The mount a file lies on: its device, and the kernel's mount id (0 where the kernel does not
// tell it). Two bind mounts of one file system share the device and differ in the mount id.
struct MountFacts {
    dev_t dev = 0;
    uint64_t mountId = 0;
};

// True when both lie on the same mount, so that a rename can take an entry from one to the other:
// decided by the mount ids where both are known, else by the devices.
bool OnOneMount(const MountFacts& a, const MountFacts& b);

// What fstatat(..., AT_SYMLINK_NOFOLLOW) answered for a name: nothing when it found no entry.
using Lookup = std::optional<struct stat>;

// The next step towards the trash at the top of a mount, for the user `uid`, from what was found
// there: `shared` is $topdir/.Trash, `sharedOwn` is $topdir/.Trash/$uid (looked at only where
// `shared` passes), `own` is $topdir/.Trash-$uid.
//   - .Trash/$uid is used when .Trash is a real directory (not a link) with the sticky bit and
//     .Trash/$uid is a real directory owned by `uid`; made when missing from such a .Trash.
//   - Otherwise .Trash-$uid, when it is a real directory owned by `uid`; made when missing.
//   - Otherwise none: a .Trash-$uid that is a link, not a directory or someone else's is never
//     used, and nothing else is tried.
enum class TopdirTrashStep {
    UseShared,  // $topdir/.Trash/$uid
    MakeShared, // create $topdir/.Trash/$uid (mode 0700), then look again
    UseOwn,     // $topdir/.Trash-$uid
    MakeOwn,    // create $topdir/.Trash-$uid (mode 0700), then look again
    Refuse,
};
TopdirTrashStep ChooseTopdirTrash(const Lookup& shared, const Lookup& sharedOwn, const Lookup& own,
                                  uid_t uid);

// ---- What the policy needs to know of the file system.

// The home trash: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash (XdgBaseDir); "" where
// there is no home.
std::string HomeTrashPath();

// The mount of the open file `fd`. False when it cannot be asked (errno tells why).
bool MountOf(int fd, MountFacts& facts);
// The mount of the entry `name` of the directory `dirFd` (a link not followed), with what
// identifies it: its device, inode, type and owner.
bool LookWithMount(int dirFd, const std::string& name, struct stat& st, MountFacts& facts);

// The mount of an absolute path, links followed, or of the nearest existing directory above it
// when it does not exist yet: where it lies once created. False when no part of it exists.
bool MountOfPath(const std::string& path, MountFacts& facts);

// A descriptor of the top directory of the mount that the directory `fd` lies in (the directory
// itself when it is that top), reached by ".." from the descriptor, never by a path. Invalid when
// a step up fails.
UniqueFd MountTopOf(int fd);
#endif
