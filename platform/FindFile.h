#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "DirRef.h"

// Attribute bits of a directory entry. On Linux only faDirectory is ever set: the other bits of
// the original attribute set have no meaning there, but callers pass faAnyFile as the mask. On
// Windows an entry carries its own read-only, hidden, system and archive bits too.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

class TSearchRec;

// A directory opened once by its name, so that what is checked of it and what is walked are the
// same object: the caller asks Status and IsRoot of the object it holds, then hands it to
// FindFirst, which enumerates it. On Linux the path is opened as the system resolves it (a link
// named is followed). On Windows the full path is opened in its "\\?\" form, built without
// Win32's rewriting: '/' counts as '\', empty and "." components go, ".." takes off the component
// before it (never the root), and every other component is kept as it is, so that "a." and "a "
// name those entries and never "a" (a relative path is taken from the current directory; one
// relative to a drive, "C:x" or "\x", names nothing).
// Closes what it holds when destroyed; movable, not copyable.
class OpenedDirectory {
public:
    // Opens `path`; an empty path, and one holding a NUL byte (which the system would cut
    // there), open nothing.
    explicit OpenedDirectory(const std::string& path);
    OpenedDirectory(OpenedDirectory&& other) noexcept;
    OpenedDirectory& operator=(OpenedDirectory&&) = delete;
    OpenedDirectory(const OpenedDirectory&) = delete;
    OpenedDirectory& operator=(const OpenedDirectory&) = delete;
    ~OpenedDirectory();

    // 0 while a directory is held; otherwise why none is: the open's errno (ENOTDIR for a
    // file), on Windows the system's error code (ERROR_DIRECTORY for a file).
    int Status() const { return status; }
    // True when the object held is the root of the file system: the device and inode of "/".
    // On Windows the root of a volume or share, by the handle's final path, or a path spelt as
    // one (winpath::IsRootPath: "C:", "C:\windows\..") whatever it opened.
    bool IsRoot() const;

private:
    friend int FindFirst(OpenedDirectory&& dir, const std::string& mask, int attr, TSearchRec& rec);
    int status = 0;
#ifdef _WIN32
    void* handle = nullptr;
    std::wstring finalPath;
    bool namedRoot = false;
#else
    int fd = -1;
#endif
};

// True when `status` (of OpenedDirectory, FindFirstAt) says that the directory could not be
// opened for want of resources rather than because of what it is: EMFILE, ENFILE and ENOMEM; on
// Windows too many open files (ERROR_TOO_MANY_OPEN_FILES), not enough memory
// (ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY) or system resources (ERROR_NO_SYSTEM_RESOURCES).
bool IsResourceShortage(int status);

// True when `status` says that the directory exists but may not be read (EACCES, EPERM; on
// Windows ERROR_ACCESS_DENIED).
bool IsAccessDenied(int status);

// Raises the process's soft limit of open descriptors to its hard one: a walk holds one for each
// level it is in, and whatever else the process holds (connections to its socket) counts against
// the same limit. Nothing on Windows, whose handles have no such limit.
void RaiseDescriptorLimit();

// One directory enumeration in progress. Name and Attr describe the entry most recently
// delivered; the rest belongs to the enumeration, which holds exactly one open directory: the
// one it enumerates (Dir()), so that what is done to an entry can be done relative to it and
// never through a path that might have changed since.
// Closes what it still holds when destroyed, so a walk left by an exception leaks nothing.
class TSearchRec {
public:
    TSearchRec() = default;
    TSearchRec(const TSearchRec&) = delete;
    TSearchRec& operator=(const TSearchRec&) = delete;
    ~TSearchRec();

    // The entry's name as bytes (UTF-8 on Windows), never copied per entry: a view into the
    // record's own storage (on Linux the listing itself, on Windows the converted name kept in
    // the held directory), followed there by a NUL byte. It stays valid until the next
    // FindFirst, FindFirstAt, FindNext or FindClose on this record, or its end; whoever keeps
    // a name longer copies it.
    std::string_view Name;
    int Attr = 0;

    // The entry's identity as the listing showed it: its inode on Linux (d_ino), its file id
    // on Windows; what the trash move compares the entry in hand with.
#ifdef _WIN32
    std::uint64_t EntryId() const {
        return held.entryId;
    }
#else
    std::uint64_t EntryId() const {
        return entryIno;
    }
#endif

#ifdef _WIN32
    // The directory being enumerated, or null when none is open.
    DirRef Dir() const {
        return held.handle != nullptr ? &held : nullptr;
    }
    // The entry delivered last as the listing named it (UTF-16, which Name need not carry
    // exactly); empty when none is open.
    const std::wstring& WideName() const {
        return held.entryName;
    }
#else
    // The descriptor of the directory being enumerated, or -1 when none is open.
    int Fd() const {
        return fd;
    }
    DirRef Dir() const {
        return fd;
    }
#endif

private:
    friend int FindFirst(const std::string& mask, int attr, TSearchRec& rec);
    friend int FindFirst(OpenedDirectory&& dir, const std::string& mask, int attr, TSearchRec& rec);
    friend int FindFirstAt(DirRef dir, const std::string& name, const std::string& mask, int attr,
                           TSearchRec& rec);
    friend int FindNext(TSearchRec& rec);
    friend void FindClose(TSearchRec& rec);
    // The platform side's helpers, defined where the members are used.
    struct Platform;
    // Both platforms' start of an enumeration (FindFile.cpp): the record's file part and
    // whether it selects every name, taken from `mask`.
    void SelectByMask(const std::string& mask);

    // The name part of the mask, and whether it selects every name.
    std::string filePart;
    bool everything = true;
    // What the last listing call returned (getdents64 on Linux), in a buffer kept for as long
    // as the enumeration runs (on Linux FindClose hands it on to the thread's next record), and
    // where the next entry starts in it.
    std::unique_ptr<unsigned char[]> listing;
    std::size_t next = 0;
    std::size_t filled = 0;
#ifdef _WIN32
    HeldDirectory held;
    std::wstring widePart; // the file part as PathMatchSpecW takes it
#else
    int fd = -1;
    std::uint64_t entryIno = 0;
#endif
};

// Starts enumerating the directory named by `mask`: its directory part (ExtractFilePath; "." when
// there is none), opened as OpenedDirectory opens it, and a file part that selects
// names ("*.*" and "*" select every name, names without a dot included; anything else is matched
// with fnmatch, on Windows with PathMatchSpecW). Every entry is delivered, "." and ".." included,
// and `attr` is ignored: the one caller, the walk, asks with faAnyFile for every entry anyway, and
// of the attribute bits only faDirectory has a counterpart on Linux. It stays so that the calls
// keep their original shape.
// An entry is a directory (Attr has faDirectory) only when it is a real directory: a symbolic
// link never is, whatever it points to. The type comes from d_type; the entry is lstat'ed
// (relative to the directory's descriptor) only where the file system leaves d_type unknown. On
// Windows a directory that is a reparse point (a junction, a link) is no directory either; the
// entries come from the held handle (GetFileInformationByHandleEx, FileIdBothDirectoryInfo), each
// with its file id; the directory is held without FILE_SHARE_DELETE until FindClose.
// Returns 0 with the first entry in `rec`, or non-zero when the directory cannot be opened or
// holds no matching entry: the open's status (OpenedDirectory::Status), ENOENT (Windows:
// ERROR_NO_MORE_FILES) when nothing matches or the listing fails; in that case nothing is left
// open and FindClose is not needed. On Linux an open that would leave the process no descriptor
// beside the directory's fails with EMFILE: whoever enumerates still needs one to report what it
// does (the log file is opened for each line).
int FindFirst(const std::string& mask, int attr, TSearchRec& rec);

// The directory that a mask lists: its directory part, or "." where it names none.
std::string ListedDirectory(const std::string& mask);

// As FindFirst, for the directory `dir` holds (taken over, whatever the outcome; a `dir` that
// holds none gives its Status).
int FindFirst(OpenedDirectory&& dir, const std::string& mask, int attr, TSearchRec& rec);

// As FindFirst, for the directory `name` inside the directory that `dir` refers to: it is
// opened relative to that directory and never through a symbolic link (a link, or anything
// else that is not a directory by then, starts nothing). Only the file part of `mask` is used;
// its directory part is not resolved. `attr` is ignored, as by FindFirst.
// On Windows `name` must be the entry that the enumeration holding `dir` delivered last; it is
// opened relative to the parent's handle without following a reparse point, entered only when
// the opened directory carries no reparse point and has the file id that the listing showed,
// and held without FILE_SHARE_DELETE from then on. Anything else starts nothing.
// Returns as FindFirst does: 0, or the open's errno (Windows: the system's error code).
int FindFirstAt(DirRef dir, const std::string& name, const std::string& mask, int attr,
                TSearchRec& rec);

// Delivers the next entry: 0 with the entry in `rec`, non-zero at the end or on a read error.
int FindNext(TSearchRec& rec);

// Ends the enumeration. Safe to call on a record that holds no open enumeration.
void FindClose(TSearchRec& rec);
