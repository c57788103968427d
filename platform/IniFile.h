#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised when a store cannot be made. The file keeps the content it had before the store.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest text a read gives back; a longer stored value comes back cut to this many bytes.
inline constexpr std::size_t IniMaxValueLength = 2047;

// The integer form of a stored value: optional leading blanks (space, tab), an optional sign, and
// then either decimal digits within the signed 32-bit range, or one to eight hexadecimal digits
// behind "$", "0x" or "0X" taken as a 32-bit pattern. A "-" before a hexadecimal number negates
// the pattern (modulo 2^32), so "-$10" is -16 and "-0xFFFFFFFF" is 1. Nothing may follow the
// digits, not even blanks. Gives nothing when `text` is not such a number.
std::optional<int32_t> ParseIniInteger(std::string_view text);

// A profile file of 8-bit text: "[name]" lines open sections, "key=value" lines give values,
// lines starting with ';' or '#' are comments. Section and key names match regardless of ASCII
// case and of blanks around them; a value is the bytes after the first '=' up to the line end,
// as they are. Lines end with LF or CR LF when read; lines this object adds end with CR LF.
// Where a section or a key appears twice, the first one counts, for reads and stores alike.
// Keys before the first section belong to none.
//
// Every call goes to the file anew, so changes that another program makes in between are seen
// and kept. The object holds no file open and buffers nothing.
class TIniFile {
public:
    // Records the path; touches no file.
    explicit TIniFile(std::string path) : path(std::move(path)) {}

    const std::string& FileName() const { return path; }

    // The stored value, cut to IniMaxValueLength bytes, or `def` when the file, the section or
    // the key is missing or the file cannot be read (a directory, no permission, not a regular
    // file). Reads never fail otherwise.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // The stored value by ParseIniInteger, or `def` when it is missing or not such a number.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    // ReadInteger with `def` as 1 or 0; any non-zero number is true.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Each store replaces the key's value in place (the line keeps its spelling of the key and
    // its line end), or adds the key after the last key of the section, or adds the section at
    // the end of the file, or creates the file. Every other byte of the file stays as it was.
    //
    // The new content is written to a temporary file beside the INI file, flushed to disk and
    // renamed over it, so the file is always either the old or the new whole; the file keeps its
    // permission bits (and owner, where the process may set it). A new file gets 0666 less the
    // umask. Where the path is a symbolic link, the file it points to is replaced and the link
    // stays.
    //
    // Throws IniFileError, with the file left as it was, when the store cannot be made: the path
    // or a parent is not what it must be (a directory, a missing directory, a link loop), the
    // existing file cannot be read, grants write permission to nobody ((st_mode & 0222) == 0,
    // which holds for root too) or may not be written by this process, the temporary file cannot
    // be made, written (disk full) or renamed, or the value holds a CR or LF (a line break cannot
    // be stored in a profile file). Throws std::invalid_argument for a section or key name that
    // the format cannot carry (empty, with blanks around it, a line break, ']' in a section,
    // '=' in a key, a key starting with '[', ';' or '#').
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Stores the value in signed decimal: "-" for negatives, no "+", no leading zeros.
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // Stores "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    std::string path;
};
