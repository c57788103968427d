#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The profile-file text format, on strings alone: no file is touched here.
//
// "[name]" lines open sections, "key=value" lines give values, lines starting with ';' or '#'
// are comments. Section and key names match regardless of ASCII case and of blanks around them;
// a value is the bytes after the first '=' up to the line end, as they are. Lines end with LF or
// CR LF when read; lines that stores add end with CR LF. Where a section or a key appears twice,
// the first one counts, for finds and stores alike. Keys before the first section belong to none.
// A UTF-8 byte-order mark at the very start of the text is no part of its first line: finds skip
// it and stores keep it.

// True when the two names are equal regardless of ASCII case.
bool IniNamesEqual(std::string_view a, std::string_view b);

// True when `name` can stand as a section name: not empty, no blank at either end, no line
// break, no ']'.
bool IniCanCarrySection(std::string_view name);
// True when `name` can stand as a key name: not empty, no blank at either end, no line break, no
// '=', not starting with '[', ';' or '#'.
bool IniCanCarryKey(std::string_view name);
// True when `value` can stand as a value: it holds no CR and no LF.
bool IniCanCarryValue(std::string_view value);

// One store: the value that section/key is to hold. Its names and value must be carriable.
struct IniStore {
    std::string section;
    std::string key;
    std::string value;
};

// An edit of a text: `erase` bytes at offset `at` give way to `text`. Where `ownLine` is set,
// `text` is whole lines, so the line before it must have ended.
struct IniEdit {
    std::size_t at = 0;
    std::size_t erase = 0;
    std::string text;
    bool ownLine = false;
};

// A profile file's text, parsed once: where every section header stands, and, for each section
// that a lookup asks about, where its keys stand. Only offsets and name hashes are kept beside
// the text, so that a big file costs little beyond its own bytes; blank lines and comments cost
// nothing. Any bytes at all are a valid text.
class IniDocument {
public:
    explicit IniDocument(std::string text);

    const std::string& Text() const { return content; }

    // The stored value of section/key, uncut, if there is one. Valid while the document lives.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key);

    // The edits that make `stores`, sorted by offset, at one offset in the order made: each
    // store replaces the key's value in place (the line keeps its spelling of the key and its
    // line end), or adds the key after the last key of its section, or adds the section at the
    // end of the text; stores into one missing section go into one new section, in the order
    // they were made. Each section/key stands in `stores` at most once.
    std::vector<IniEdit> EditsFor(const std::vector<IniStore>& stores);

    // The text with `edits` (as EditsFor gives them) made, every other byte as it was.
    std::string Apply(const std::vector<IniEdit>& edits) const;

    // Apply(EditsFor(stores)).
    std::string WithStores(const std::vector<IniStore>& stores) { return Apply(EditsFor(stores)); }

private:
    struct Line;
    struct Entry {
        std::size_t line; // the offset where the line begins
        uint32_t hash;    // the name's hash, regardless of case
    };
    struct Keys {
        std::vector<Entry> entries;
        std::size_t anchorEnd = 0; // the end of the section's last key line, or of its header
    };

    Line lineAt(std::size_t begin) const;
    std::size_t findSection(std::string_view name) const;
    const Keys& keysOf(std::size_t section);
    std::optional<Line> findKey(std::size_t section, std::string_view key);

    std::string content;
    std::size_t start = 0; // where the first line begins: after a byte-order mark
    std::vector<Entry> sections;
    std::map<std::size_t, Keys> keys; // by index into sections, for those asked about
};
