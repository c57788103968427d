#include "IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "FileUtils.h"
#include "UniqueFd.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::atomic<bool> namedTemporaryFiles{false};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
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

// FNV-1a over the name in lower case: a quick first test before equalNoCase.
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

// One line of the file, as offsets into its content: [begin, textEnd) is the text, [textEnd, end)
// the line end ("", "\n", "\r\n", or "\r" for a file that stops between CR and LF).
struct Line {
    enum Kind { Other, Section, Key };
    Kind kind = Other;
    std::size_t begin = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueBegin = 0; // Key: the offset just after the '='
};

// The line of `content` that starts at `begin` (before its end).
Line parseLine(std::string_view content, std::size_t begin) {
    Line line;
    line.begin = begin;
    const auto lf = content.find('\n', begin);
    if (lf == std::string_view::npos) {
        line.end = content.size();
        line.textEnd = content.back() == '\r' ? content.size() - 1 : content.size();
    } else {
        line.end = lf + 1;
        line.textEnd = (lf > begin && content[lf - 1] == '\r') ? lf - 1 : lf;
    }

    const std::string_view text = content.substr(begin, line.textEnd - begin);
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || text[first] == ';' || text[first] == '#') {
        return line;
    }
    if (text[first] == '[') {
        const auto close = text.find(']', first);
        if (close != std::string_view::npos) {
            line.kind = Line::Section;
            line.name = trimBlanks(text.substr(first + 1, close - first - 1));
        }
    } else if (const auto eq = text.find('='); eq != std::string_view::npos) {
        const auto key = trimBlanks(text.substr(0, eq));
        if (!key.empty()) {
            line.kind = Line::Key;
            line.name = key;
            line.valueBegin = begin + eq + 1;
        }
    }
    return line;
}

} // namespace

// The file's content, parsed once: where every section header stands, and, for each section
// that a lookup asks about, where its keys stand. Only offsets and name hashes are kept, so that
// a big file costs little beyond its own bytes; blank lines and comments cost nothing.
struct TIniFile::Document {
    struct Entry {
        std::size_t line; // the offset where the line begins
        uint32_t hash;    // hashNoCase of its name
    };
    struct Keys {
        std::vector<Entry> entries;
        std::size_t anchorEnd = 0; // the end of the section's last key line, or of its header
    };

    std::string content;
    std::size_t start = 0; // where the first line begins: after a byte-order mark
    std::vector<Entry> sections;
    std::map<std::size_t, Keys> keys; // by index into sections, for those asked about

    explicit Document(std::string text) : content(std::move(text)) {
        if (std::string_view(content).starts_with(kByteOrderMark)) {
            start = kByteOrderMark.size();
        }
        // A header is a line whose first non-blank byte is '[': only lines with a '[' need a look.
        for (std::size_t pos = start; (pos = content.find('[', pos)) != std::string::npos;) {
            std::size_t begin = pos;
            while (begin > start && isBlank(content[begin - 1])) {
                --begin;
            }
            if (begin > start && content[begin - 1] != '\n') {
                ++pos;
                continue;
            }
            const Line line = parseLine(content, begin);
            if (line.kind == Line::Section) {
                sections.push_back({line.begin, hashNoCase(line.name)});
            }
            pos = line.end;
        }
    }

    Line lineAt(std::size_t begin) const { return parseLine(content, begin); }

    // The index of the first section named `name`, or kNone.
    std::size_t findSection(std::string_view name) const {
        const uint32_t hash = hashNoCase(name);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].hash == hash && equalNoCase(lineAt(sections[i].line).name, name)) {
                return i;
            }
        }
        return kNone;
    }

    const Keys& keysOf(std::size_t section) {
        if (const auto known = keys.find(section); known != keys.end()) {
            return known->second;
        }
        Keys found;
        const Line header = lineAt(sections[section].line);
        const std::size_t bodyEnd =
            section + 1 < sections.size() ? sections[section + 1].line : content.size();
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
    std::optional<Line> findKey(std::size_t section, std::string_view key) {
        const uint32_t hash = hashNoCase(key);
        for (const Entry& entry : keysOf(section).entries) {
            if (entry.hash == hash) {
                const Line line = lineAt(entry.line);
                if (equalNoCase(line.name, key)) {
                    return line;
                }
            }
        }
        return std::nullopt;
    }

    // The stored value of section/key, uncut, if any.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) {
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

    // The content with `stores` made, all in one pass over it: a value replaced in place, lines
    // added after a section's last key, new sections at the end.
    std::string withStores(const std::vector<Store>& stores) {
        struct Edit {
            std::size_t at;
            std::size_t erase;
            std::string text;
            bool ownLine; // text is whole lines, so the line before it must have ended
        };
        std::vector<Edit> edits;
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
                if (done[j] || !equalNoCase(stores[j].section, stores[i].section)) {
                    continue;
                }
                done[j] = true;
                const auto line = section == kNone ? std::nullopt : findKey(section, stores[j].key);
                if (line) {
                    edits.push_back({line->valueBegin, line->textEnd - line->valueBegin,
                                     stores[j].value, false});
                } else {
                    added += stores[j].key + "=" + stores[j].value + "\r\n";
                }
            }
            if (section != kNone) {
                if (!added.empty()) {
                    edits.push_back({keysOf(section).anchorEnd, 0, std::move(added), true});
                }
            } else {
                appended += "[" + stores[i].section + "]\r\n" + added;
            }
        }
        if (!appended.empty()) {
            edits.push_back({content.size(), 0, std::move(appended), true});
        }
        // Edits of different sections never overlap; at one offset, the order made is kept.
        std::stable_sort(edits.begin(), edits.end(),
                         [](const Edit& a, const Edit& b) { return a.at < b.at; });

        std::string updated;
        std::size_t extra = 0;
        for (const Edit& edit : edits) {
            extra += edit.text.size() + 2;
        }
        updated.reserve(content.size() + extra);
        std::size_t pos = 0;
        for (const Edit& edit : edits) {
            updated.append(content, pos, edit.at - pos);
            if (edit.ownLine && updated.size() > start && updated.back() != '\n') {
                updated += updated.back() == '\r' ? "\n" : "\r\n";
            }
            updated += edit.text;
            pos = edit.at + edit.erase;
        }
        updated.append(content, pos, std::string::npos);
        return updated;
    }
};

namespace {

[[noreturn]] void failStore(const std::string& what, const std::string& path, int err) {
    throw IniFileError("cannot store in " + path + ": " + what + ": " + std::strerror(err));
}

// Reads a regular file whole. Gives nothing when there is no such file; `err` says why (ENOENT
// for a missing one, EISDIR or EINVAL for what is not a regular file). Never waits on a FIFO.
std::optional<std::string> readRegularFile(const std::string& path, struct stat* st, int& err) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return std::nullopt;
    }
    struct stat local {};
    if (st == nullptr) {
        st = &local;
    }
    std::string content;
    if (fstat(fd, st) != 0) {
        err = errno;
    } else if (!S_ISREG(st->st_mode)) {
        err = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    } else {
        err = 0;
        // Sized by the file, with room to see that it ends; a file that grows meanwhile is read on.
        std::size_t used = 0;
        content.resize(static_cast<std::size_t>(st->st_size) + 1);
        for (;;) {
            if (used == content.size()) {
                content.resize(content.size() * 2);
            }
            const ssize_t n = read(fd, content.data() + used, content.size() - used);
            if (n > 0) {
                used += static_cast<std::size_t>(n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                err = errno;
                break;
            }
        }
        content.resize(used);
    }
    close(fd);
    if (err != 0) {
        return std::nullopt;
    }
    return content;
}

// The file a store must replace: `path` with every symbolic link along the last component
// followed, so that the link itself stays and its target is replaced. A dangling link gives
// the path that the store creates.
std::string resolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0) {
            failStore("reading the link", current, errno);
        }
        target.resize(static_cast<std::size_t>(n));
        current =
            (!target.empty() && target[0] == '/') ? target : ExtractFilePath(current) + target;
    }
    failStore("following links", path, ELOOP);
}

// A temporary file's name: "." + base + "." + digits + "-" + digits + ".tmp".
std::string temporaryName(const std::string& base) {
    static std::atomic<unsigned> counter{0};
    return "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

bool isTemporaryName(std::string_view name, std::string_view base) {
    auto skip = [&name](std::string_view part) {
        if (!name.starts_with(part)) {
            return false;
        }
        name.remove_prefix(part.size());
        return true;
    };
    auto digits = [&name] {
        const auto n = std::min(name.find_first_not_of("0123456789"), name.size());
        name.remove_prefix(n);
        return n > 0;
    };
    return skip(".") && skip(base) && skip(".") && digits() && skip("-") && digits() &&
           name == ".tmp";
}

// Takes the lock that marks a temporary file as in use. True also where the file system has no
// such locks: a file that no one can lock is never taken for stale.
bool lockTemporary(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno != EWOULDBLOCK;
        }
    }
    return true;
}

// Removes the temporary files of `base` in the directory whose writer is gone: the lock that a
// live writer holds until its file is renamed or removed is free, and the name still leads to the
// file locked. A writer's name holds its process id, but ids are reused and differ between
// namespaces, so the lock decides. Whatever fails here leaves the file alone.
void removeStaleTemporaryFiles(int dirFd, const std::string& base) {
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (isTemporaryName(entry->d_name, base)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);

    for (const std::string& name : names) {
        // Only a regular file is opened: opening a device can do something.
        struct stat named {};
        if (fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode)) {
            continue;
        }
        const UniqueFd fd(
            openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat stillNamed {};
        if (fd.get() >= 0 && fstat(fd.get(), &opened) == 0 && SameFile(opened, named) &&
            flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, name.c_str(), &stillNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, stillNamed)) {
            unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

// The file that replaces the INI file, written and flushed, named in the directory and locked.
// Removed on destruction unless it was renamed.
class TemporaryFile {
public:
    TemporaryFile(int dirFd, std::string base, std::string target)
        : dirFd(dirFd), base(std::move(base)), target(std::move(target)) {}
    ~TemporaryFile() {
        // Removed while still locked, so that no other store takes it for stale meanwhile.
        if (!name.empty()) {
            unlinkat(dirFd, name.c_str(), 0);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file with `content`, with the owner and mode of `old` where there is one.
    void create(std::string_view content, const struct stat* old) {
        const mode_t mode = old != nullptr ? 0600 : 0666;
        if (!namedTemporaryFiles) {
            fd.reset(openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd.get() >= 0) {
                // No one else can open the file before it has a name, so the lock is free.
                lockTemporary(fd.get());
                fill(content, old);
                if (linkUnnamed()) {
                    return;
                }
                fd.reset();
            }
            // The file system offers no unnamed files, or this process cannot name one.
        }
        createNamed(mode);
        fill(content, old);
    }

    void renameOver(const std::string& targetName) {
        if (renameat(dirFd, name.c_str(), dirFd, targetName.c_str()) != 0) {
            fail("renaming");
        }
        name.clear();
    }

private:
    [[noreturn]] void fail(const char* what) const { failStore(what, target, errno); }

    void fill(std::string_view content, const struct stat* old) {
        if (old != nullptr) {
            // Ownership first: changing the owner clears set-id bits that the mode then restores.
            // Only a privileged process may give a file away; others keep their own.
            struct stat mine {};
            if (fstat(fd.get(), &mine) == 0 &&
                (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid)) {
                (void)!fchown(fd.get(), old->st_uid, old->st_gid);
            }
            if (fchmod(fd.get(), old->st_mode & 07777) != 0) {
                fail("setting permissions");
            }
        }
        if (!WriteAll(fd.get(), content)) {
            fail("writing");
        }
        if (fsync(fd.get()) != 0) {
            fail("flushing");
        }
    }

    // Gives the finished unnamed file its temporary name, which is needed to rename it over the
    // INI file (linkat cannot replace a name). False where no link can be made.
    bool linkUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = temporaryName(base);
            // Through /proc any process can link its own file; AT_EMPTY_PATH needs a capability.
            if (linkat(AT_FDCWD, self.c_str(), dirFd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno != EEXIST &&
                 linkat(fd.get(), "", dirFd, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
                name = candidate;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    void createNamed(mode_t mode) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = temporaryName(base);
            fd.reset(
                openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (fd.get() < 0) {
                if (errno == EEXIST) {
                    continue; // one left behind by a crash, whose removal failed
                }
                fail("creating a temporary file");
            }
            // Between creating and locking, another store may have taken the file for stale and
            // removed it: the name must still lead to this file once it is locked.
            struct stat opened {};
            struct stat named {};
            if (lockTemporary(fd.get()) && fstat(fd.get(), &opened) == 0 &&
                fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(opened, named)) {
                name = candidate;
                return;
            }
        }
        errno = EEXIST;
        fail("creating a temporary file");
    }

    int dirFd;
    std::string base;
    std::string target;
    std::string name; // empty while the file has none, and once it is renamed
    UniqueFd fd;
};

// Puts `content` in place of the file at `target` through a flushed temporary file beside it.
// `old` is the replaced file's status, or null where there is none yet.
void replaceFile(const std::string& target, std::string_view content, const struct stat* old) {
    const std::string dir = ExtractFilePath(target);
    const std::string targetName = target.substr(dir.size());
    // Short enough to stay within a file name's length however long the INI file's name is.
    const std::string base = targetName.substr(0, 200);

    const UniqueFd dirFd(open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) {
        failStore("opening the directory", target, errno);
    }
    removeStaleTemporaryFiles(dirFd.get(), base);
    {
        TemporaryFile temp(dirFd.get(), base, target);
        temp.create(content, old);
        temp.renameOver(targetName);
    }
    // Make the rename itself durable; the new content is in place whatever this gives.
    const UniqueFd syncFd(openat(dirFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (syncFd.get() >= 0) {
        fsync(syncFd.get());
    }
}

void checkNames(const std::string& section, const std::string& key) {
    auto carriable = [](std::string_view name) {
        return !name.empty() && !isBlank(name.front()) && !isBlank(name.back()) &&
               name.find_first_of("\r\n") == std::string_view::npos;
    };
    if (!carriable(section) || section.find(']') != std::string::npos) {
        throw std::invalid_argument("section name that a profile file cannot carry: " + section);
    }
    if (!carriable(key) || key.find('=') != std::string::npos || key.front() == '[' ||
        key.front() == ';' || key.front() == '#') {
        throw std::invalid_argument("key name that a profile file cannot carry: " + key);
    }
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
    try {
        UpdateFile();
    } catch (...) {
        // Release reports nothing; UpdateFile is there for a caller that wants to know.
    }
}

TIniFile::Document& TIniFile::document() const {
    if (!snapshot) {
        int err = 0;
        snapshot = std::make_unique<Document>(readRegularFile(path, nullptr, err).value_or(""));
    }
    return *snapshot;
}

template <typename Stores>
auto TIniFile::findStore(Stores& stores, std::string_view section, std::string_view key) {
    // Linear: a record stores a handful of keys.
    return std::find_if(stores.begin(), stores.end(), [&](const Store& s) {
        return equalNoCase(s.section, section) && equalNoCase(s.key, key);
    });
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    if (const auto store = findStore(pending, section, key); store != pending.end()) {
        return store->value.substr(0, IniMaxValueLength);
    }
    const auto value = document().find(section, key);
    if (!value) {
        return def;
    }
    return std::string(value->substr(0, IniMaxValueLength));
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t def) const {
    // The number is read through the text, cut and all, as any stored value is.
    return ParseIniInteger(ReadString(section, key, std::string())).value_or(def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    checkNames(section, key);
    if (value.find_first_of("\r\n") != std::string::npos) {
        failStore("the value holds a line break", path, EINVAL);
    }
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
    const std::vector<Store> stores = std::move(pending);
    pending.clear();
    snapshot.reset(); // what it holds is about to be out of date

    const std::string target = resolveLinks(path);
    struct stat st {};
    int err = 0;
    auto existing = readRegularFile(target, &st, err);
    if (!existing && err != ENOENT) {
        failStore("reading", target, err);
    }
    // Renaming over a file would get past its write protection, which must hold as it would for
    // writing the file itself.
    if (existing &&
        ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        failStore("the file is read-only", target, (st.st_mode & 0222) == 0 ? EACCES : errno);
    }
    const bool existed = existing.has_value();

    const std::string updated =
        Document(std::move(existing).value_or(std::string())).withStores(stores);

    replaceFile(target, updated, existed ? &st : nullptr);
}

void IniUseNamedTemporaryFiles(bool named) {
    namedTemporaryFiles = named;
}
