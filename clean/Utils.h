#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The masks the walk builds and the paths its log lines show.

// The size of the path buffer the walk's masks were once built in, NUL included. The length
// bound of the walk is expressed with it.
inline constexpr std::size_t kMaxPath = 260;

// How a length is counted in UTF-8 text: in characters (code points), or in the UTF-16 code
// units a character takes (two beyond U+FFFF).
enum class LengthUnit { CodePoints, Utf16Units };

// The length of the well-formed UTF-8 sequence at `at` of `text` (Unicode's table of well-formed
// byte sequences), or 0 when the bytes there form none: a stray or missing continuation byte, an
// overlong form, a surrogate, a code point beyond U+10FFFF. The one decoder of the walk's texts:
// the length bound and the line cut count by it.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The length of the UTF-8 text `text` in `unit`s; each byte of a sequence that is not valid
// UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF)
// counts as one.
std::size_t TextLength(std::string_view text, LengthUnit unit);

// The unit the system's own path limit counts in: on Windows UTF-16 code units, on Linux
// characters. The walk's length bound counts masks and names in it.
#ifdef _WIN32
inline constexpr LengthUnit kPathLengthUnit = LengthUnit::Utf16Units;
#else
inline constexpr LengthUnit kPathLengthUnit = LengthUnit::CodePoints;
#endif
inline std::size_t PathLength(std::string_view text) {
    return TextLength(text, kPathLengthUnit);
}

// The mask of sub-directory `name` of the directory `mask` names: "/p/*.*" with "sub" gives
// "/p/sub/*.*" (on Windows "C:\proj\*.*" gives "C:\proj\sub\*.*"). The directory part of `mask`
// (ExtractFilePath) gets `name` and the separator (kPathDelim) appended, then the file part of
// `mask` follows unchanged.
std::string MakeSubdirMask(const std::string& mask, const std::string& name);

// `path` in a form that always fits on one line: every control byte (0x00-0x1F and 0x7F) is
// written as "\x" and two lower-case hex digits, a backslash as "\\" (not on Windows, where it is
// the separator and no name holds one); every other byte, those of names that are not valid
// UTF-8 included, is kept as it is.
std::string EscapeControlBytes(const std::string& path);

// The length of EscapeControlBytes(path), worked out without building it.
std::size_t EscapedLength(std::string_view path);

// Appends EscapeControlBytes(path) to `out`.
void AppendEscaped(std::string& out, std::string_view path);

// Whether EscapeControlBytes(path) is path itself (no byte of it needs an escape).
bool NeedsNoEscape(std::string_view path);
