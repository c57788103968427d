#include "WalkLines.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "CLog.h"
#include "ShownPath.h"

namespace {

constexpr std::size_t kMaxMessage = CLog::kMaxMessageLength;

const WalkLineFormat& Row(WalkLineKind kind) {
    return kWalkLines[static_cast<std::size_t>(kind)];
}

// What the format writes with an empty path.
std::size_t FixedLength(const WalkLineFormat& row, int status) {
    const int length = row.withStatus ? std::snprintf(nullptr, 0, row.format, "", status)
                                      : std::snprintf(nullptr, 0, row.format, "");
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// PathRoom of the kinds that show no status, which never changes: worked out once.
const std::array<std::size_t, std::size(kWalkLines)>& StatuslessRooms() {
    static const auto rooms = [] {
        std::array<std::size_t, std::size(kWalkLines)> r{};
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::size_t fixed = FixedLength(kWalkLines[i], 0);
            r[i] = fixed < kMaxMessage ? kMaxMessage - fixed : 0;
        }
        return r;
    }();
    return rooms;
}

} // namespace

// LogWalkLine writes the kinds without a status by hand, which holds for a format whose one
// conversion is a "%s".
constexpr bool OnePathConversion(std::string_view format) {
    const std::size_t at = format.find('%');
    return at != std::string_view::npos && at + 1 < format.size() && format[at + 1] == 's' &&
           format.find('%', at + 1) == std::string_view::npos;
}
constexpr bool StatuslessFormatsHoldOnePath() {
    for (const WalkLineFormat& row : kWalkLines) {
        if (!row.withStatus && !OnePathConversion(row.format)) {
            return false;
        }
    }
    return true;
}
static_assert(StatuslessFormatsHoldOnePath());

// Each row stands at its kind's index.
constexpr bool IndexedByKind() {
    for (std::size_t i = 0; i < std::size(kWalkLines); ++i) {
        if (static_cast<std::size_t>(kWalkLines[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(std::size(kWalkLines) == 5 && IndexedByKind(), "kWalkLines is indexed by its kinds");

// Each format's text before and after its "%s", found once when the program is built.
struct AroundPath {
    std::string_view before;
    std::string_view after;
};
constexpr AroundPath SplitAtPath(std::string_view format) {
    const std::size_t at = format.find("%s");
    return at == std::string_view::npos ? AroundPath{format, {}}
                                        : AroundPath{format.substr(0, at), format.substr(at + 2)};
}
constexpr auto kAroundPath = [] {
    std::array<AroundPath, std::size(kWalkLines)> around{};
    for (std::size_t i = 0; i < around.size(); ++i) {
        around[i] = SplitAtPath(kWalkLines[i].format);
    }
    return around;
}();

std::size_t PathRoom(WalkLineKind kind, int status) {
    const WalkLineFormat& row = Row(kind);
    if (!row.withStatus) {
        return StatuslessRooms()[static_cast<std::size_t>(kind)];
    }
    const std::size_t fixed = FixedLength(row, status);
    return fixed < kMaxMessage ? kMaxMessage - fixed : 0;
}

void LogWalkLine(WalkLineKind kind, std::string_view path, int status, std::size_t plainPrefix) {
    const WalkLineFormat& row = Row(kind);
    if (!row.withStatus) {
        // The format's text around its one "%s" (it has no other conversion), with the shown
        // path between: the same bytes as the format would write, without formatting each line.
        static std::string message;
        const AroundPath& around = kAroundPath[static_cast<std::size_t>(kind)];
        message.assign(around.before);
        AppendShownPath(message, path, PathRoom(kind, status), plainPrefix);
        message.append(around.after);
        // Escaped, the path holds no zero byte, and the format's text none either.
        CLog::Instance()->LogNulFreeMessage(message);
        return;
    }
    static std::string shown;
    shown.clear();
    AppendShownPath(shown, path, PathRoom(kind, status), plainPrefix);
    // The formats are the table's own literals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    CLog::Instance()->Log(row.format, shown.c_str(), status);
#pragma GCC diagnostic pop
}
