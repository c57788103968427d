#include "Utils.h"

#include <cstdint>
#include <cstring>

#include "FileUtils.h"

std::string MakeSubdirMask(const std::string& mask, const std::string& name) {
    const std::string dirPart = ExtractFilePath(mask);
    std::string result;
    result.reserve(mask.size() + name.size() + 1);
    result.append(dirPart).append(name);
    if (!result.empty() && result.back() != kPathDelim) {
        result.push_back(kPathDelim);
    }
    result.append(mask, dirPart.size());
    return result;
}

// Written out because the standard library's converters depend on the locale or are deprecated,
// and none says how long a bad sequence is.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const auto within = [](unsigned value, unsigned low, unsigned high) {
        return value >= low && value <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // The allowed range of the second byte, which rules out overlong forms, surrogates and
    // code points beyond U+10FFFF; every later byte is 0x80-0xBF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    if (within(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (within(lead, 0xE0, 0xEF)) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (within(lead, 0xF0, 0xF4)) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (!within(byte(1), low, high)) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!within(byte(i), 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

namespace {
// A backslash is escaped where it can be part of a name; on Windows it is the separator.
constexpr bool kEscapeBackslash = kPathDelim != '\\';

bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || (kEscapeBackslash && byte == '\\');
}
} // namespace

std::size_t TextLength(std::string_view text, LengthUnit unit) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        count += length == 4 && unit == LengthUnit::Utf16Units ? 2 : 1;
        at += length == 0 ? 1 : length;
    }
    return count;
}

std::size_t EscapedLength(std::string_view path) {
    std::size_t length = path.size();
    for (const unsigned char byte : path) {
        if (NeedsEscape(byte)) {
            length += byte == '\\' ? 1 : 3;
        }
    }
    return length;
}

void AppendEscaped(std::string& out, std::string_view path) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Runs of bytes kept as they are go in whole.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        if (!NeedsEscape(byte)) {
            continue;
        }
        out.append(path.data() + kept, at - kept);
        kept = at + 1;
        if (byte == '\\') {
            out.append("\\\\");
        } else {
            out.append("\\x");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    out.append(path.data() + kept, path.size() - kept);
}

bool NeedsNoEscape(std::string_view path) {
    // Nearly every path needs no escape: eight bytes a step, with the word-wide byte tests of
    // the usual bit tricks (a byte below 0x20, or one equal to 0x7F or a backslash, sets its
    // top bit in the result; a byte 0x80 or above never does).
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto zeroByte = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    const auto needsEscape = [&](std::uint64_t word) {
        std::uint64_t found =
            ((word - kOnes * 0x20) & ~word & kHighs) | zeroByte(word ^ (kOnes * 0x7F));
        if (kEscapeBackslash) {
            found |= zeroByte(word ^ (kOnes * '\\'));
        }
        return found != 0;
    };
    std::size_t at = 0;
    for (; at + 8 <= path.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, path.data() + at, sizeof word);
        if (needsEscape(word)) {
            return false;
        }
    }
    if (at == path.size()) {
        return true;
    }
    // The last bytes as one more word, filled up with a byte that needs no escape.
    std::uint64_t word = kOnes * 'a';
    std::memcpy(&word, path.data() + at, path.size() - at);
    return !needsEscape(word);
}

std::string EscapeControlBytes(const std::string& path) {
    std::string escaped;
    escaped.reserve(EscapedLength(path));
    AppendEscaped(escaped, path);
    return escaped;
}
