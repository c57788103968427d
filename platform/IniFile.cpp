/*
 * Lays buffered stores over a snapshot of one profile file and writes them out together. A read
 * looks in `pending` first and then in the snapshot, which is loaded by the first lookup that
 * finds nothing buffered. The typed reads and writes go through the string ones, so the checks in
 * WriteString cover every store. UpdateFile empties both, reads the file anew, applies the stores
 * and replaces the content; the next lookup then loads a fresh snapshot.
 */
#include "IniFile.h"

#include <algorithm>
#include <climits>

#include "FileReplace.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

[[noreturn]] void failStore(const std::string& path, const FileFailure& failure) {
    throw IniFileError("cannot store in " + path + ": " + failure.step + ": " + failure.reason);
}

// A name that breaks the format would come back as another one: key "a=b" stored with "v" makes
// the line "a=b=v", which reads as key "a" with value "b=v".
void checkNames(const std::string& section, const std::string& key) {
    if (!IniCanCarrySection(section)) {
        throw std::invalid_argument("section name that a profile file cannot carry: " + section);
    }
    if (!IniCanCarryKey(key)) {
        throw std::invalid_argument("key name that a profile file cannot carry: " + key);
    }
}

template <typename Stores>
auto findStore(Stores& stores, std::string_view section, std::string_view key) {
    // Linear: a record stores a handful of keys.
    return std::find_if(stores.begin(), stores.end(), [&](const IniStore& s) {
        return IniNamesEqual(s.section, section) && IniNamesEqual(s.key, key);
    });
}

} // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view digits = text.substr(i);
    bool hex = false;
    // The prefix follows the sign, so "-0x10" is read and "0x-10" is not. A bare "$", "0x" or sign
    // leaves no digits and gives nothing.
    if (!digits.empty() && digits[0] == '$') {
        hex = true;
        digits.remove_prefix(1);
    } else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        hex = true;
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        return std::nullopt;
    }

    if (hex) {
        // Eight digits fill the 32 bits, so the shift below loses none. Leading zeros count too:
        // "$000000001" is refused.
        if (digits.size() > 8) {
            return std::nullopt;
        }
        uint32_t pattern = 0;
        for (const char c : digits) {
            const int d = hexDigit(c);
            if (d < 0) {
                return std::nullopt;
            }
            pattern = (pattern << 4) | static_cast<uint32_t>(d);
        }
        if (negative) {
            pattern = 0u - pattern;
        }
        // The top bit becomes the sign, so "$FFFFFFFF" gives -1.
        return static_cast<int32_t>(pattern);
    }

    // The magnitude is bounded at 2^31 while scanning, so no digit string overflows it.
    constexpr int64_t limit = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // 2147483648 passes here because its sign decides: negated it is the lowest int32_t,
        // without a "-" it is refused below.
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    if (magnitude > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(magnitude);
}

TIniFile::TIniFile(std::string path) : path(std::move(path)) {}

TIniFile::~TIniFile() {
    // An exception leaving a destructor would end the program.
    try {
        UpdateFile();
    } catch (...) {
        // Release reports nothing; UpdateFile is there for a caller that wants to know.
    }
}

// Const reads fill `snapshot`, and Find caches key lists in it, so threads sharing one object need
// a lock even to read.
IniDocument& TIniFile::document() const {
    if (!snapshot) {
        // A file that cannot be read reads as empty: every read gives its default.
        FileContent file = ReadRegularFile(path);
        snapshot = std::make_unique<IniDocument>(
            file.status == FileContent::Status::Read ? std::move(file.bytes) : std::string());
    }
    return *snapshot;
}

// The view points into `pending` or the snapshot, so the public reads copy the text before they
// return it.
std::optional<std::string_view> TIniFile::stored(const std::string& section,
                                                 const std::string& key) const {
    if (const auto store = findStore(pending, section, key); store != pending.end()) {
        return store->value;
    }
    return document().Find(section, key);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    const auto value = stored(section, key);
    return value ? std::string(value->substr(0, IniMaxValueLength)) : def;
}

std::string TIniFile::ReadWholeString(const std::string& section, const std::string& key,
                                      const std::string& def) const {
    const auto value = stored(section, key);
    return value ? std::string(*value) : def;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t def) const {
    // The number is read through the text, cut and all, as any stored value is.
    return ParseIniInteger(ReadString(section, key, std::string())).value_or(def);
}

// A stored "true" or "yes" is not a number and gives `def`.
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    checkNames(section, key);
    if (!IniCanCarryValue(value)) {
        failStore(path,
                  {"storing " + key, "the value holds a line break, which the file cannot carry"});
    }
    // Names match without regard to ASCII case, so storing "KEY" after "Key" changes the one
    // entry, which keeps its first spelling. EditsFor relies on this single store per key.
    if (const auto store = findStore(pending, section, key); store != pending.end()) {
        store->value = value;
    } else {
        pending.push_back({section, key, value});
    }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() {
    if (pending.empty()) {
        return;
    }
    // Emptied before the steps that can throw, so after a failure the destructor finds nothing to
    // store and does not try again.
    const std::vector<IniStore> stores = std::move(pending);
    pending.clear();
    snapshot.reset(); // what it holds is about to be out of date

    FileContent existing = ReadRegularFile(path);
    // A read takes an unreadable file as empty; a store must not, or the replacement would wipe
    // out content that could not be read.
    if (existing.status == FileContent::Status::Failed) {
        failStore(path, existing.failure);
    }
    const std::string updated = IniDocument(std::move(existing.bytes)).WithStores(stores);
    if (const auto failure = ReplaceFileContent(path, updated)) {
        failStore(path, *failure);
    }
}
