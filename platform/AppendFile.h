#pragma once

#include <cstddef>
#include <string>

// The log file's append: a line lands whole after whatever was appended before it. On Linux no
// open waits (read-write and non-blocking, so a FIFO without a reader cannot hold the program),
// and only a regular file is written: a FIFO, a device or a socket at `path` counts as a file
// that cannot be opened.

// Opens the file at `path` for appending, creating it when missing (mode 0666 less the umask on
// Linux), and closes it again. True when it could be opened.
bool OpenForAppendingOnce(const std::string& path);

// Opens the file at `path` for appending (creating it when missing), appends the `size` bytes at
// `data` with one write and closes it. On Linux a write cut short (a full disk, a size limit) is
// taken back, so that the file only ever holds whole lines. On Windows one WriteFile on a handle
// opened with FILE_APPEND_DATA only, shared for reading, writing and deleting, so that each
// write goes to the end whoever else appends, each LF stored as CR LF, as text mode stores it.
// Nothing is reported.
void AppendToFile(const std::string& path, const char* data, std::size_t size);
