#pragma once

#include <string>

// The directory part of `path`: everything up to and including its last '/', or "" when it has
// none.
std::string ExtractFilePath(const std::string& path);

// `path` with the extension of its file name replaced by `ext` (which carries its own dot):
// the text from the last '.' after the last '/' on is replaced; a file name without a '.' gets
// `ext` appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// True when `path` names an existing directory (following symbolic links).
bool DirectoryExists(const std::string& path);

// Deletes one file (or symbolic link, never its target). Returns true on success. A regular file
// that grants write permission to nobody ((st_mode & 0222) == 0) counts as read-only and is
// refused without being touched, for root too. Directories are never removed.
bool DeleteFileA(const std::string& path);
