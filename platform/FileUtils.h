#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "DirRef.h"
#include "WinPath.h"

// The separator of the directories in a path: '/', on Windows '\'; and the characters after
// which a file name starts: '/', on Windows '\' and ':'.
#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
inline constexpr std::string_view kPathDelimiters = winpath::kWindowsDelimiters;
#else
inline constexpr char kPathDelim = '/';
inline constexpr std::string_view kPathDelimiters = winpath::kPosixDelimiters;
#endif

// The directory part of `path`: everything up to and including its last '/', or "" when it has
// none. On Windows through the last '\' or ':'. (winpath::ExtractFilePath, WinPath.h.)
inline std::string ExtractFilePath(const std::string& path) {
    return winpath::ExtractFilePath(path, kPathDelimiters);
}

// `path` with the extension of its file name replaced by `ext` (which carries its own dot):
// the text from the last '.' after the last '/' (on Windows '\' or ':') on is replaced; a file
// name without a '.' gets `ext` appended. (winpath::ChangeFileExt, WinPath.h.)
inline std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    return winpath::ChangeFileExt(path, ext, kPathDelimiters);
}

// True when `path` names an existing directory (following symbolic links).
bool DirectoryExists(const std::string& path);

// Deletes the entry `name` of the directory that `dir` refers to, when it is a file (or a
// symbolic link, never its target): the entry is looked at and removed relative to the
// descriptor, so no path is resolved. Returns true on success. A regular file that grants write
// permission to nobody ((st_mode & 0222) == 0) counts as read-only and is refused without being
// touched, for root too. Directories are never removed.
// On Windows DeleteFileW on the held directory's path and `name` (the held chain cannot be
// renamed, so the path resolves inside it); the read-only attribute refuses the file, and no
// attribute is changed. A name that is empty, "." or "..", or holds '\', '/' or ':' is refused.
bool DeleteFileAt(DirRef dir, const std::string& name);

#ifndef _WIN32

// An XDG base directory of the user: $`variable` when it is an absolute path (relative values
// are invalid and ignored, as the XDG base directory rules say), otherwise the home directory
// followed by `fallbackUnderHome` ("/.config", say). The home directory is $HOME when absolute,
// else the user's entry in the password database; "" when neither gives an absolute path.
std::string XdgBaseDir(const char* variable, const char* fallbackUnderHome);

// Creates the directory `path` and those above it that are missing, each with `mode`, by path.
// Returns 0 when each was made or found already there (an entry of that name counts, whatever it
// is: what opens the directory next finds out), otherwise the errno of the mkdir that failed.
int MakeDirectories(const std::string& path, mode_t mode = 0700);

// Writes all of `data` to `fd`, going on after short writes and interrupted calls. Returns false
// when a write fails (errno tells why) or writes nothing.
bool WriteAll(int fd, std::string_view data);

// True when the two stat results describe the same file: the same device and inode.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
#endif
