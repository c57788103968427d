#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "FileUtils.h"

namespace {

constexpr std::string_view kBlanks = " \t";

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

std::vector<Line> splitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        Line line;
        line.begin = pos;
        const auto lf = content.find('\n', pos);
        if (lf == std::string_view::npos) {
            line.end = content.size();
            line.textEnd = content.back() == '\r' ? content.size() - 1 : content.size();
        } else {
            line.end = lf + 1;
            line.textEnd = (lf > pos && content[lf - 1] == '\r') ? lf - 1 : lf;
        }
        pos = line.end;

        const std::string_view text = content.substr(line.begin, line.textEnd - line.begin);
        const auto first = text.find_first_not_of(kBlanks);
        if (first != std::string_view::npos && text[first] != ';' && text[first] != '#') {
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
                    line.valueBegin = line.begin + eq + 1;
                }
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// Where a key stands in the file: its section's header line and the key's own line, each or both
// missing, and the line after which a missing key goes (the section's last key, or its header).
struct Location {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t section = none;
    std::size_t key = none;
    std::size_t anchor = none;
};

Location locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location loc;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Section && equalNoCase(lines[i].name, section)) {
            break;
        }
    }
    if (i == lines.size()) {
        return loc;
    }
    loc.section = loc.anchor = i;
    for (++i; i < lines.size() && lines[i].kind != Line::Section; ++i) {
        if (lines[i].kind == Line::Key) {
            if (equalNoCase(lines[i].name, key)) {
                loc.key = i;
                return loc;
            }
            loc.anchor = i;
        }
    }
    return loc;
}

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

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Puts `content` in place of the file at `target` through a flushed temporary file beside it.
// `old` is the replaced file's status, or null where there is none yet.
void replaceFile(const std::string& target, const std::string& content, const struct stat* old) {
    const std::string dir = ExtractFilePath(target);
    // Short enough to stay within a file name's length however long the INI file's name is.
    const std::string base = target.substr(dir.size()).substr(0, 200);

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Unique among running processes; one left behind by a crash is stepped over.
        temp = dir + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) +
               ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            failStore("creating a temporary file", target, errno);
        }
    }
    if (fd < 0) {
        failStore("creating a temporary file", target, EEXIST);
    }

    auto fail = [&](const char* what) {
        const int err = errno;
        if (fd >= 0) {
            close(fd);
        }
        unlink(temp.c_str());
        failStore(what, target, err);
    };

    if (old != nullptr) {
        // Ownership first: changing the owner clears set-id bits that the mode then restores.
        // Only a privileged process may give a file away; others keep their own.
        struct stat mine {};
        if (fstat(fd, &mine) == 0 && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid)) {
            (void)!fchown(fd, old->st_uid, old->st_gid);
        }
        if (fchmod(fd, old->st_mode & 07777) != 0) {
            fail("setting permissions");
        }
    }
    if (!writeAll(fd, content)) {
        fail("writing");
    }
    if (fsync(fd) != 0) {
        fail("flushing");
    }
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) {
        fail("closing");
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        fail("renaming");
    }
    // Make the rename itself durable; the new content is in place whatever this gives.
    const int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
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

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    int err = 0;
    const auto content = readRegularFile(path, nullptr, err);
    if (!content) {
        return def;
    }
    const auto lines = splitLines(*content);
    const Location loc = locate(lines, section, key);
    if (loc.key == Location::none) {
        return def;
    }
    const Line& line = lines[loc.key];
    const std::size_t length = std::min(line.textEnd - line.valueBegin, IniMaxValueLength);
    return content->substr(line.valueBegin, length);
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

    const std::string target = resolveLinks(path);
    struct stat st {};
    int err = 0;
    const auto existing = readRegularFile(target, &st, err);
    if (!existing && err != ENOENT) {
        failStore("reading", target, err);
    }
    // Renaming over a file would get past its write protection, which must hold as it would for
    // writing the file itself.
    if (existing &&
        ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        failStore("the file is read-only", target, (st.st_mode & 0222) == 0 ? EACCES : errno);
    }

    const std::string content = existing.value_or(std::string());
    const auto lines = splitLines(content);
    const Location loc = locate(lines, section, key);
    std::string updated;
    if (loc.key != Location::none) {
        const Line& line = lines[loc.key];
        updated.reserve(content.size() + value.size());
        updated.append(content, 0, line.valueBegin);
        updated += value;
        updated.append(content, line.textEnd, std::string::npos);
    } else {
        // The line that the addition follows must end first; a missing section goes at the end.
        const std::size_t at =
            loc.anchor != Location::none ? lines[loc.anchor].end : content.size();
        updated.assign(content, 0, at);
        if (!updated.empty() && updated.back() != '\n') {
            updated += updated.back() == '\r' ? "\n" : "\r\n";
        }
        if (loc.section == Location::none) {
            updated += "[" + section + "]\r\n";
        }
        updated += key + "=" + value + "\r\n";
        updated.append(content, at, std::string::npos);
    }
    replaceFile(target, updated, existing ? &st : nullptr);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}
