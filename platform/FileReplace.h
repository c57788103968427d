#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reading a file whole and replacing its content durably: what a settings file needs of the
// file system. Paths are the program's byte strings (UTF-8 where the platform wants text); each
// platform has its own implementation of this header.

// Why a file operation failed: the step that failed ("writing", "renaming", ...) and the
// system's reason for it, as text for a person.
struct FileFailure {
    std::string step;
    std::string reason;
};

// The whole content of a file, or why there is none.
struct FileContent {
    enum class Status {
        Read,    // `bytes` holds the content
        Missing, // there is no file at the path (nor a link's target)
        Failed,  // there is something, but not a regular file that can be read: see `failure`
    };
    Status status = Status::Missing;
    std::string bytes;
    FileFailure failure;
};

// Reads the regular file at `path` (following links) whole. A directory, a device or a FIFO is
// no regular file and gives Failed without being waited on; a file that grows while it is read
// is read on to its end.
FileContent ReadRegularFile(const std::string& path);

// Puts `bytes` in place of the content of the file at `path`, creating it where it is missing,
// so that the file is at every moment either its old whole or its new whole, also when the
// process is killed or the disk is full. Gives nothing on success, or the failure, with the file
// left as it was.
//
// - Where `path` is a symbolic link, the file it leads to is replaced and the link stays.
// - The new content goes into a temporary file in the same directory, flushed to disk, which
//   then takes the file's place in one step. The file keeps its permissions (and its owner,
//   where the process may set it); a new file gets the platform's default for a new file.
// - A temporary file that a killed store left behind is removed by a later call, but only one
//   that the call can prove this program wrote; nothing else in the directory is touched.
// - Fails without touching the file when `path` or its directory is not what it must be (a
//   directory, a missing directory, a link loop), when the file may not be written by this
//   process or grants write permission to nobody (which holds for an administrator too: a
//   replacement must not get past a write protection), or when the temporary file cannot be
//   made, written, flushed or put in place.
std::optional<FileFailure> ReplaceFileContent(const std::string& path, std::string_view bytes);
