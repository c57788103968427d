#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "IniText.h"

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

// A profile file (the format of IniText.h) at a path, read and stored through the durable file
// replacement of FileReplace.h.
//
// The object reads the file once, at its first read, and answers every later read from what it
// read then, with its own buffered stores laid over it. Stores are buffered until UpdateFile, or
// the object's release, writes them out together onto the file as it is at that moment, so that
// what another program changed in the meantime is kept, but for the keys stored.
class TIniFile {
public:
    // Records the path; touches no file.
    explicit TIniFile(std::string path);
    // Writes out what is still buffered, as UpdateFile does, ignoring a failure (call UpdateFile
    // first to learn of one).
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return path; }

    // The stored value, cut to IniMaxValueLength bytes, or `def` when the file, the section or
    // the key is missing or the file cannot be read (a directory, no permission, not a regular
    // file). Reads never fail otherwise.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // As ReadString, but never cut: for a value that must not be taken for another when it is
    // long (a path).
    std::string ReadWholeString(const std::string& section, const std::string& key,
                                const std::string& def) const;
    // The stored value by ParseIniInteger, or `def` when it is missing or not such a number.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    // ReadInteger with `def` as 1 or 0; any non-zero number is true.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Buffers a store of the value; reads through this object give it back at once, and the file
    // gets it at UpdateFile. Storing a key again replaces the buffered value.
    //
    // Throws IniFileError at once, buffering nothing, for a value that holds a CR or LF (a line
    // break cannot be stored in a profile file), and std::invalid_argument for a section or key
    // name that the format cannot carry (empty, with blanks around it, a line break, ']' in a
    // section, '=' in a key, a key starting with '[', ';' or '#').
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Stores the value in signed decimal: "-" for negatives, no "+", no leading zeros.
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // Stores "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Writes the buffered stores into the file, read anew, in one replacement (ReplaceFileContent);
    // does nothing when none is buffered. Each store replaces the key's value in place (the line
    // keeps its spelling of the key and its line end), or adds the key after the last key of the
    // section, or adds the section at the end of the file, or creates the file; stores into one
    // section that is missing go into one new section, in the order they were made. Every other
    // byte of the file stays as it was.
    //
    // Throws IniFileError, naming the path, the step and the reason, with the file left as it
    // was, when the existing file cannot be read or ReplaceFileContent fails. The buffered stores
    // are dropped either way.
    void UpdateFile();

private:
    IniDocument& document() const;
    // The buffered or the stored value, uncut; valid until the next store or UpdateFile.
    std::optional<std::string_view> stored(const std::string& section,
                                           const std::string& key) const;

    std::string path;
    mutable std::unique_ptr<IniDocument> snapshot;
    std::vector<IniStore> pending;
};
