/*
 * Finds and changes values in profile text by byte offsets into `content`, so that whatever no
 * edit touches is copied as it stands. The constructor indexes the section headers, and keysOf
 * lists the keys of a section when it is first asked for; both keep only a line's offset and a
 * name hash, and lineAt parses the line again when needed. Find reads through these indexes.
 * EditsFor turns stores into sorted edits against the unchanged text, and Apply splices them into
 * a copy.
 */
#include "IniText.h"

#include <algorithm>

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Bytes outside A-Z stay as they are whatever the locale, so accented letters in UTF-8 names must
// match exactly.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// FNV-1a over the name in lower case: a quick first test before IniNamesEqual.
uint32_t hashNoCase(std::string_view name) {
    uint32_t h = 2166136261u;
    for (const char c : name) {
        h = (h ^ static_cast<unsigned char>(lowerAscii(c))) * 16777619u;
    }
    return h;
}

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// The test for an empty name must come first, as front() and back() need a character. Outer blanks
// are refused because lineAt trims names, so such a name would never be found again.
bool carriableName(std::string_view name) {
    return !name.empty() && !isBlank(name.front()) && !isBlank(name.back()) &&
           name.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

bool IniNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool IniCanCarrySection(std::string_view name) {
    return carriableName(name) && name.find(']') == std::string_view::npos;
}

// lineAt ends a key at the first '=', and takes a leading '[' for a header and a leading ';' or
// '#' for a comment.
bool IniCanCarryKey(std::string_view name) {
    return carriableName(name) && name.find('=') == std::string_view::npos && name.front() != '[' &&
           name.front() != ';' && name.front() != '#';
}

bool IniCanCarryValue(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

// One line of the text, as offsets into it: [begin, textEnd) is the text, [textEnd, end) the line
// end ("", "\n", "\r\n", or "\r" for a text that stops between CR and LF).
struct IniDocument::Line {
    // Other covers blank lines, comments, a '[' with no ']' after it, and lines with no '=' or
    // nothing but blanks before it.
    enum Kind { Other, Section, Key };
    Kind kind = Other;
    std::size_t begin = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueBegin = 0; // Key: the offset just after the '='
};

IniDocument::IniDocument(std::string text) : content(std::move(text)) {
    if (std::string_view(content).starts_with(kByteOrderMark)) {
        start = kByteOrderMark.size();
    }
    // A header is a line whose first non-blank byte is '[': only lines with a '[' need a look.
    for (std::size_t pos = start; (pos = content.find('[', pos)) != std::string::npos;) {
        // Step back over blanks to see whether this '[' opens its line. In "a=[b]" the step ends
        // at the '=', so the bracket is part of a value and the search goes on one byte later.
        std::size_t begin = pos;
        while (begin > start && isBlank(content[begin - 1])) {
            --begin;
        }
        if (begin > start && content[begin - 1] != '\n') {
            ++pos;
            continue;
        }
        const Line line = lineAt(begin);
        if (line.kind == Line::Section) {
            sections.push_back({line.begin, hashNoCase(line.name)});
        }
        pos = line.end;
    }
}

// The line that starts at `begin` (before the text's end).
IniDocument::Line IniDocument::lineAt(std::size_t begin) const {
    const std::string_view text(content);
    Line line;
    line.begin = begin;
    const auto lf = text.find('\n', begin);
    if (lf == std::string_view::npos) {
        line.end = text.size();
        line.textEnd = text.back() == '\r' ? text.size() - 1 : text.size();
    } else {
        line.end = lf + 1;
        line.textEnd = (lf > begin && text[lf - 1] == '\r') ? lf - 1 : lf;
    }

    const std::string_view body = text.substr(begin, line.textEnd - begin);
    const auto first = body.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || body[first] == ';' || body[first] == '#') {
        return line;
    }
    // Text after the ']' is ignored, so "[ a ] x" is section "a". A line with an unclosed '['
    // stays Other even when it holds a '='.
    if (body[first] == '[') {
        const auto close = body.find(']', first);
        if (close != std::string_view::npos) {
            line.kind = Line::Section;
            line.name = trimBlanks(body.substr(first + 1, close - first - 1));
        }
    } else if (const auto eq = body.find('='); eq != std::string_view::npos) {
        const auto key = trimBlanks(body.substr(0, eq));
        if (!key.empty()) {
            line.kind = Line::Key;
            line.name = key;
            // Blanks after the '=' belong to the value: for "k = v" at offset 10 the '=' is at 12,
            // valueBegin is 13 and the value is " v".
            line.valueBegin = begin + eq + 1;
        }
    }
    return line;
}

// The index of the first section named `name`, or kNone.
std::size_t IniDocument::findSection(std::string_view name) const {
    const uint32_t hash = hashNoCase(name);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].hash == hash && IniNamesEqual(lineAt(sections[i].line).name, name)) {
            return i;
        }
    }
    return kNone;
}

const IniDocument::Keys& IniDocument::keysOf(std::size_t section) {
    if (const auto known = keys.find(section); known != keys.end()) {
        return known->second;
    }
    Keys found;
    const Line header = lineAt(sections[section].line);
    const std::size_t bodyEnd =
        section + 1 < sections.size() ? sections[section + 1].line : content.size();
    // New keys go in at anchorEnd: below the header when the section has no key, else after its
    // last key and ahead of trailing blank lines. In "[a]\r\nk=1\r\n\r\n[b]" it moves from 5 to
    // 10, and the blank line stays in front of "[b]".
    found.anchorEnd = header.end;
    for (std::size_t pos = header.end; pos < bodyEnd;) {
        const Line line = lineAt(pos);
        if (line.kind == Line::Key) {
            found.entries.push_back({line.begin, hashNoCase(line.name)});
            found.anchorEnd = line.end;
        }
        pos = line.end;
    }
    return keys.emplace(section, std::move(found)).first->second;
}

// The first line of `section` that holds `key`, if any.
std::optional<IniDocument::Line> IniDocument::findKey(std::size_t section, std::string_view key) {
    const uint32_t hash = hashNoCase(key);
    for (const Entry& entry : keysOf(section).entries) {
        if (entry.hash == hash) {
            const Line line = lineAt(entry.line);
            if (IniNamesEqual(line.name, key)) {
                return line;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> IniDocument::Find(std::string_view section, std::string_view key) {
    const std::size_t s = findSection(section);
    if (s == kNone) {
        return std::nullopt;
    }
    const auto line = findKey(s, key);
    if (!line) {
        return std::nullopt;
    }
    return std::string_view(content).substr(line->valueBegin, line->textEnd - line->valueBegin);
}

// Expects each key at most once in `stores`; two stores for one line would give overlapping edits,
// which Apply cannot splice.
std::vector<IniEdit> IniDocument::EditsFor(const std::vector<IniStore>& stores) {
    std::vector<IniEdit> edits;
    std::string appended;
    std::vector<bool> done(stores.size(), false);
    for (std::size_t i = 0; i < stores.size(); ++i) {
        if (done[i]) {
            continue;
        }
        // Every store into this section, in the order they were made.
        const std::size_t section = findSection(stores[i].section);
        std::string added;
        for (std::size_t j = i; j < stores.size(); ++j) {
            // With stores into A, B and "a", the first round takes the first and third, and the
            // second round takes B.
            if (done[j] || !IniNamesEqual(stores[j].section, stores[i].section)) {
                continue;
            }
            done[j] = true;
            const auto line = section == kNone ? std::nullopt : findKey(section, stores[j].key);
            if (line) {
                edits.push_back(
                    {line->valueBegin, line->textEnd - line->valueBegin, stores[j].value, false});
            } else {
                added += stores[j].key + "=" + stores[j].value + "\r\n";
            }
        }
        if (section != kNone) {
            if (!added.empty()) {
                // Made after the value edits on purpose. If the text ends in "k=", a new value and
                // the added keys share one offset, and the value has to go in first.
                edits.push_back({keysOf(section).anchorEnd, 0, std::move(added), true});
            }
        } else {
            // The header takes the spelling of the first store into it.
            appended += "[" + stores[i].section + "]\r\n" + added;
        }
    }
    if (!appended.empty()) {
        edits.push_back({content.size(), 0, std::move(appended), true});
    }
    // Edits of different sections never overlap; at one offset, the order made is kept.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const IniEdit& a, const IniEdit& b) { return a.at < b.at; });
    return edits;
}

std::string IniDocument::Apply(const std::vector<IniEdit>& edits) const {
    std::string updated;
    std::size_t extra = 0;
    for (const IniEdit& edit : edits) {
        // The 2 leaves room for the line break an edit may need in front of it.
        extra += edit.text.size() + 2;
    }
    updated.reserve(content.size() + extra);
    std::size_t pos = 0;
    for (const IniEdit& edit : edits) {
        // Edits must be in ascending order without overlap, as this unsigned difference would
        // wrap. In "[a]\nk=1\n" the edit at 6 erasing 1 with text "25" copies six bytes, adds "25"
        // and goes on from 7, giving "[a]\nk=25\n".
        updated.append(content, pos, edit.at - pos);
        // An added line must not run on from an unfinished one. A trailing CR gets just its LF,
        // and text that is empty or only a byte order mark gets no break, so no blank line comes
        // first.
        if (edit.ownLine && updated.size() > start && updated.back() != '\n') {
            updated += updated.back() == '\r' ? "\n" : "\r\n";
        }
        updated += edit.text;
        pos = edit.at + edit.erase;
    }
    updated.append(content, pos, std::string::npos);
    return updated;
}
