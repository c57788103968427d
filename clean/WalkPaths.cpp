/*
 * Builds sub-directory masks and one-line forms of paths; the escaper measures first, so a path
 * that needs no escape is returned as a plain copy.
 */
#include "WalkPaths.h"

#include "FileUtils.h"

std::string MakeSubdirMask(const std::string& mask, const std::string& name) {
    const std::string dirPart = ExtractFilePath(mask);
    std::string result;
    result.reserve(mask.size() + name.size() + 1);
    result.append(dirPart).append(name);
    // With both parts empty no separator is added, as it would turn a relative mask into one at
    // the root.
    if (!result.empty() && result.back() != kPathDelim) {
        result.push_back(kPathDelim);
    }
    result.append(mask, dirPart.size());
    return result;
}

namespace {
// A backslash is escaped where it can be part of a name; on Windows it is the separator.
constexpr bool kEscapeBackslash = kPathDelim != '\\';

// Unsigned, since bytes from 0x80 up would be negative in a signed char and pass for control
// bytes.
bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || (kEscapeBackslash && byte == '\\');
}
} // namespace

std::string EscapeControlBytes(const std::string& path) {
    std::size_t extra = 0;
    for (const unsigned char byte : path) {
        if (NeedsEscape(byte)) {
            // Bytes added beyond the original one: 0x0A becomes the four bytes "\x0a", so 3.
            extra += byte == '\\' ? 1 : 3;
        }
    }
    if (extra == 0) {
        return path;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(path.size() + extra);
    for (const unsigned char byte : path) {
        // Tested before NeedsEscape, which also accepts a backslash and would have it written as
        // "\x5c".
        if (kEscapeBackslash && byte == '\\') {
            escaped.append("\\\\");
        } else if (NeedsEscape(byte)) {
            escaped.append("\\x");
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0x0F]);
        } else {
            escaped.push_back(static_cast<char>(byte));
        }
    }
    return escaped;
}
