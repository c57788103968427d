#include "WinEntry.h"

#include "FindFile.h"

namespace winentry {

Kind KindOf(std::uint32_t attributes, std::uint32_t /*reparseTag*/) {
    // Whatever the tag says, a reparse point is not followed: no tag is trusted to be harmless.
    const bool realDirectory = (attributes & kDirectory) != 0 && (attributes & kReparsePoint) == 0;
    const int kept = static_cast<int>(attributes) & (faAnyFile & ~faDirectory & ~faVolumeID);
    return {kept | (realDirectory ? faDirectory : 0), realDirectory};
}

} // namespace winentry
