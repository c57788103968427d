#include "WinPath.h"

#include <algorithm>
#include <vector>

namespace winpath {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ASCII-only folding: the names compared here are ASCII.
bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

bool StartsWithNoCase(const std::string& text, std::size_t at, const char* prefix) {
    std::size_t n = 0;
    while (prefix[n] != '\0') {
        ++n;
    }
    return text.size() >= at + n && EqualsNoCase(text.substr(at, n), prefix);
}

// The end of the component that starts at `from`, separators counted as `literal` says.
std::size_t ComponentEnd(const std::string& path, std::size_t from, bool literal) {
    while (from < path.size() && !(path[from] == '\\' || (!literal && path[from] == '/'))) {
        ++from;
    }
    return from;
}

std::size_t SkipSeparators(const std::string& path, std::size_t from, bool literal) {
    while (from < path.size() && (path[from] == '\\' || (!literal && path[from] == '/'))) {
        ++from;
    }
    return from;
}

// "server\share" from `from` on; returns the end of the share name, or npos when either is
// missing.
std::size_t ServerShareEnd(const std::string& path, std::size_t from, bool literal) {
    const std::size_t serverEnd = ComponentEnd(path, from, literal);
    if (serverEnd == from || serverEnd >= path.size()) {
        return std::string::npos;
    }
    const std::size_t shareStart = serverEnd + 1;
    const std::size_t shareEnd = ComponentEnd(path, shareStart, literal);
    return shareEnd == shareStart ? std::string::npos : shareEnd;
}

// The root's own length, separators after it not included; 0 for a relative path.
std::size_t RootPrefix(const std::string& path, bool& literal) {
    literal = false;
    if (path.size() >= 4 && path[0] == '\\' && path[1] == '\\' &&
        (path[2] == '?' || path[2] == '.') && path[3] == '\\') {
        literal = path[2] == '?';
        if (StartsWithNoCase(path, 4, "UNC\\")) {
            const std::size_t end = ServerShareEnd(path, 8, literal);
            return end == std::string::npos ? path.size() : end;
        }
        // "C:" or a volume name: the first component is the device.
        return ComponentEnd(path, 4, literal);
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        const std::size_t end = ServerShareEnd(path, 2, false);
        return end == std::string::npos ? path.size() : end;
    }
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        return 2;
    }
    return 0;
}

} // namespace

std::string ExtractFilePath(const std::string& path, std::string_view delimiters) {
    const auto last = path.find_last_of(delimiters);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext,
                          std::string_view delimiters) {
    const auto last = path.find_last_of(delimiters);
    const auto nameStart = last == std::string::npos ? 0 : last + 1;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return path + ext;
    }
    return path.substr(0, dot) + ext;
}

std::size_t RootLength(const std::string& path) {
    bool literal = false;
    std::size_t prefix = RootPrefix(path, literal);
    if (prefix == 0) {
        // "\" alone: the root of the current drive.
        return !path.empty() && IsSeparator(path[0]) ? SkipSeparators(path, 0, false) : 0;
    }
    return SkipSeparators(path, prefix, literal);
}

bool IsRootPath(const std::string& path) {
    const std::size_t root = RootLength(path);
    if (root == 0) {
        return false;
    }
    bool literal = false;
    RootPrefix(path, literal);
    // What follows the root, resolved as Windows resolves "." and "..": a root stays a root.
    int depth = 0;
    for (std::size_t at = root; at < path.size();) {
        const std::size_t end = ComponentEnd(path, at, literal);
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = SkipSeparators(path, end, literal);
    }
    return depth == 0;
}

bool IsSystemFolderName(const std::string& name) {
    return EqualsNoCase(name, "$Recycle.Bin") || EqualsNoCase(name, "System Volume Information");
}

bool IsInSystemFolder(const std::string& path) {
    const std::size_t root = RootLength(path);
    if (root == 0) {
        return false;
    }
    bool literal = false;
    RootPrefix(path, literal);
    const std::size_t end = ComponentEnd(path, root, literal);
    return end > root && IsSystemFolderName(path.substr(root, end - root));
}

namespace {

// The device names of Win32, their base before any extension or trailing spaces.
bool IsDeviceBase(const std::string& base) {
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kNames) {
        if (EqualsNoCase(base, device)) {
            return true;
        }
    }
    if (!(StartsWithNoCase(base, 0, "COM") || StartsWithNoCase(base, 0, "LPT"))) {
        return false;
    }
    const std::string rest = base.substr(3);
    // A digit, or a superscript one, two or three (U+00B9, U+00B2, U+00B3 in UTF-8).
    return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') || rest == "\xc2\xb9" ||
           rest == "\xc2\xb2" || rest == "\xc2\xb3";
}

} // namespace

bool KeepsItsName(const std::string& name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') {
        return false; // "." and ".." included
    }
    for (const unsigned char c : name) {
        if (c < 0x20 ||
            std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
    }
    // The device's base: the text before the first '.', trailing spaces dropped.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    return !IsDeviceBase(base);
}

bool KeepsItsComponents(const std::string& path) {
    const std::size_t root = RootLength(path);
    // A root without its separator ("C:x") is relative to the drive's current directory.
    if (root == 0 || !IsSeparator(path[root - 1]) ||
        (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]))) {
        return false;
    }
    for (std::size_t at = root; at < path.size();) {
        const std::size_t end = ComponentEnd(path, at, false);
        if (!KeepsItsName(path.substr(at, end - at))) {
            return false;
        }
        // A trailing separator ends the path; it names the directory itself.
        at = end + 1;
        if (at == path.size()) {
            break;
        }
    }
    return true;
}

std::string ExactLongPath(const std::string& path) {
    bool literal = false;
    const std::size_t prefix = RootPrefix(path, literal);
    if (literal) {
        return path;
    }
    std::string exact;
    if (prefix == 2 && path[1] == ':') {
        if (path.size() == 2 || !IsSeparator(path[2])) {
            return {}; // relative to the drive's current directory
        }
        exact = "\\\\?\\" + path.substr(0, 2);
    } else if (prefix > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] != '.' &&
               path[2] != '?') {
        exact = "\\\\?\\UNC\\" + path.substr(2, prefix - 2);
        for (char& c : exact) {
            c = c == '/' ? '\\' : c;
        }
    } else {
        return {};
    }
    const std::size_t rootLength = exact.size();
    for (std::size_t at = SkipSeparators(path, prefix, false); at < path.size();) {
        const std::size_t end = ComponentEnd(path, at, false);
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            exact.resize(std::max(exact.rfind('\\'), rootLength));
        } else if (part != ".") {
            exact += '\\';
            exact += part;
        }
        at = SkipSeparators(path, end, false);
    }
    if (exact.size() == rootLength) {
        exact += '\\';
    }
    return exact;
}

} // namespace winpath
