#pragma once

// The read-only rule's cases on POSIX, for DeleteFileAt and the walk alike: a regular file that
// grants write permission to nobody is read-only, whatever else its mode grants; one write bit
// for anyone (owner, group or others) makes it deletable.
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace testtree {

inline constexpr mode_t kModesWithoutWriteBits[] = {0444, 0400, 0555, 0500, 0000,
                                                    0004, 0040, 0100, 0111, 04555};
inline constexpr mode_t kModesWithAWriteBit[] = {0644, 0600, 0200, 0220, 0020,
                                                 0002, 0666, 0777, 0755, 0422};

// A file name that shows the mode, "mode-0444".
inline std::string modeName(mode_t mode) {
    char name[16];
    std::snprintf(name, sizeof name, "mode-%04o", static_cast<unsigned>(mode));
    return name;
}

} // namespace testtree
