#include "Utils.h"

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

namespace {
// A backslash is escaped where it can be part of a name; on Windows it is the separator.
constexpr bool kEscapeBackslash = kPathDelim != '\\';

bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || (kEscapeBackslash && byte == '\\');
}
} // namespace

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

std::string EscapeControlBytes(const std::string& path) {
    std::string escaped;
    escaped.reserve(EscapedLength(path));
    AppendEscaped(escaped, path);
    return escaped;
}
