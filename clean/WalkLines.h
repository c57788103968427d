#pragma once

#include <cstddef>
#include <string_view>

// The lines the walk logs, one row per kind: its format, and what the format's conversions take.
// A line's room for the path is what the format leaves of CLog::kMaxMessageLength once it is
// written with everything but the path, so that no kind and no argument can push the outcome at
// the line's end off it.

enum class WalkLineKind { DirDeleted, DirFailed, FileDeleted, FileFailed, DirUnopened };

struct WalkLineFormat {
    WalkLineKind kind;
    // printf conversions: the path's %s, then the status's %d where `withStatus`.
    const char* format;
    bool withStatus;
};

// Indexed by WalkLineKind.
inline constexpr WalkLineFormat kWalkLines[] = {
    {WalkLineKind::DirDeleted, "Dir %s deleted", false},
    {WalkLineKind::DirFailed, "Failed to delete %s with status %d", true},
    {WalkLineKind::FileDeleted, "File %s deleted", false},
    {WalkLineKind::FileFailed, "Failed to delete file %s", false},
    {WalkLineKind::DirUnopened, "Failed to open directory %s with status %d", true},
};

// The most bytes the path may take in a line of `kind` (with `status`, where the kind shows one):
// kMaxMessageLength less what the format writes besides the path.
std::size_t PathRoom(WalkLineKind kind, int status);

// Logs one line of `kind` through CLog: its format with `path` as ShownPath gives it for
// PathRoom, and `status` where the kind shows one. The shown path is built in one buffer kept
// from line to line (the walk logs from one thread; this is not re-entrant). The first
// `plainPrefix` bytes of `path` are known to need no escape (AppendShownPath).
void LogWalkLine(WalkLineKind kind, std::string_view path, int status = 0,
                 std::size_t plainPrefix = 0);
