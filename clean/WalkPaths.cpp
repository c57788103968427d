#include "WalkPaths.h"

#include <vector>

#include "FileUtils.h"

std::string MakeSubdirMask(const std::string& mask, const std::string& name) {
    const std::string dirPart = ExtractFilePath(mask);
    std::string result;
    result.reserve(mask.size() + name.size() + 1);
    result.append(dirPart).append(name);
    if (!result.empty() && result.back() != '/') {
        result.push_back('/');
    }
    result.append(mask, dirPart.size());
    return result;
}

namespace {
bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '\\';
}
} // namespace

std::string EscapeControlBytes(const std::string& path) {
    std::size_t extra = 0;
    for (const unsigned char byte : path) {
        if (NeedsEscape(byte)) {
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
        if (byte == '\\') {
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

namespace {
// The number of bytes from `at` that belong together: a well-formed UTF-8 sequence, else one.
std::size_t UnitLength(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (at + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// The escaped length of the `length` bytes of `path` from `at`.
std::size_t ShownLength(const std::string& path, std::size_t at, std::size_t length) {
    if (length > 1) {
        return length; // a UTF-8 character, kept as it is
    }
    const auto byte = static_cast<unsigned char>(path[at]);
    return byte == '\\' ? 2 : NeedsEscape(byte) ? 4 : 1;
}
} // namespace

std::string ShownPath(const std::string& path, std::size_t room) {
    std::string escaped = EscapeControlBytes(path);
    if (escaped.size() <= room) {
        return escaped;
    }
    const std::size_t markLength = sizeof kShortenedMark - 1;
    if (room <= markLength) {
        return kShortenedMark;
    }
    // The units of the path, as (first byte, byte count), each shown as one piece.
    struct Unit {
        std::size_t at;
        std::size_t length;
    };
    std::vector<Unit> units;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = UnitLength(path, at);
        units.push_back({at, length});
        at += length;
    }
    const auto shown = [&](const Unit& unit) { return ShownLength(path, unit.at, unit.length); };

    const std::size_t space = room - markLength;
    std::size_t headUnits = 0;
    std::size_t headLength = 0;
    while (headUnits < units.size() && headLength + shown(units[headUnits]) <= space / 2) {
        headLength += shown(units[headUnits++]);
    }
    std::size_t tailStart = units.size();
    std::size_t tailLength = 0;
    while (tailStart > headUnits &&
           headLength + tailLength + shown(units[tailStart - 1]) <= space) {
        tailLength += shown(units[--tailStart]);
    }
    const auto bytesOf = [&](std::size_t from, std::size_t to) {
        return from == to ? std::string()
                          : path.substr(units[from].at,
                                        units[to - 1].at + units[to - 1].length - units[from].at);
    };
    std::string result = EscapeControlBytes(bytesOf(0, headUnits));
    result.append(kShortenedMark);
    result.append(EscapeControlBytes(bytesOf(tailStart, units.size())));
    return result;
}
