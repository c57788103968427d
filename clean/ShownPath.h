#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A path as a log line shows it.

// A backslash and three dots, which escaping never writes (each backslash it writes is followed
// by 'x' or a second backslash): it stands where ShownPath left the middle of a path out.
inline constexpr char kShortenedMark[] = "\\...";

// EscapeControlBytes(path) (Utils.h) when that has at most `room` bytes. Otherwise its start
// and its end with kShortenedMark between them, `room` bytes at most in all (the mark alone when
// `room` is shorter than it): half the room for the start, the rest for the end. The cuts fall
// between whole escapes and whole UTF-8 characters, never inside one.
std::string ShownPath(const std::string& path, std::size_t room);

// Appends ShownPath(path, room) to `out`. A path shown whole is escaped straight into `out`, so
// that a walk reusing one buffer for its lines allocates nothing for them. The first
// `plainPrefix` bytes of `path` are known to need no escape (NeedsNoEscape, Utils.h), and are
// not looked at again for one; a walk checks each directory's part once, not at every line.
void AppendShownPath(std::string& out, std::string_view path, std::size_t room,
                     std::size_t plainPrefix = 0);
