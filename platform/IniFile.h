#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
// Keys before the first section belong to none. A UTF-8 byte-order mark at the very start of the
// file is no part of its first line: reads skip it and stores keep it.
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

    // Writes the buffered stores into the file, read anew, in one replacement; does nothing when
    // none is buffered. Each store replaces the key's value in place (the line keeps its spelling
    // of the key and its line end), or adds the key after the last key of the section, or adds
    // the section at the end of the file, or creates the file; stores into one section that is
    // missing go into one new section, in the order they were made. Every other byte of the file
    // stays as it was.
    //
    // The new content is written to a temporary file in the file's directory, flushed to disk and
    // renamed over the file, so the file is always either the old or the new whole; the file
    // keeps its permission bits (and owner, where the process may set it). A new file gets 0666
    // less the umask. Where the path is a symbolic link, the file it points to is replaced and the
    // link stays. The temporary file has no name until it is complete, where the file system
    // allows that (O_TMPFILE); otherwise, and for the moment between naming and renaming, it is
    // named "." + the file's name (cut to 200 bytes) + "." + digits + "-" + digits + ".tmp" and
    // locked (flock) while in use. Each call removes the files of that pattern in the directory
    // whose writer is gone (no lock held), as a crash leaves them, and no other file.
    //
    // Throws IniFileError, with the file left as it was, when the stores cannot be made: the path
    // or a parent is not what it must be (a directory, a missing directory, a link loop), the
    // existing file cannot be read, grants write permission to nobody ((st_mode & 0222) == 0,
    // which holds for root too) or may not be written by this process, or the temporary file
    // cannot be made, written (disk full) or renamed. The buffered stores are dropped either way.
    void UpdateFile();

private:
    struct Document;
    struct Store {
        std::string section;
        std::string key;
        std::string value;
    };

    Document& document() const;
    template <typename Stores>
    static auto findStore(Stores& stores, std::string_view section, std::string_view key);

    std::string path;
    mutable std::unique_ptr<Document> snapshot;
    std::vector<Store> pending;
};

// For tests: makes UpdateFile use a named temporary file even where the file system offers
// unnamed ones, as it must where it does not.
void IniUseNamedTemporaryFiles(bool named);
