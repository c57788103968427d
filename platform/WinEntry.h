#pragma once

#include <cstdint>

// What an entry that a Windows listing gives is to the walk, from the listing's own fields: its
// file attributes and, for a reparse point, its reparse tag (FILE_ID_BOTH_DIR_INFO's EaSize holds
// it then). Plain numbers, so that the rule is tested on every platform without a junction on
// disk.
namespace winentry {

// The attribute bits of the listing, as Win32 numbers them.
inline constexpr std::uint32_t kReadOnly = 0x1;       // FILE_ATTRIBUTE_READONLY
inline constexpr std::uint32_t kHidden = 0x2;         // FILE_ATTRIBUTE_HIDDEN
inline constexpr std::uint32_t kSystem = 0x4;         // FILE_ATTRIBUTE_SYSTEM
inline constexpr std::uint32_t kDirectory = 0x10;     // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t kArchive = 0x20;       // FILE_ATTRIBUTE_ARCHIVE
inline constexpr std::uint32_t kReparsePoint = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT

struct Kind {
    int attr;           // TSearchRec::Attr: faDirectory for a real directory only
    bool realDirectory; // entered by the walk
};

// A directory is real, and entered, only when it is no reparse point of any tag: a junction
// (IO_REPARSE_TAG_MOUNT_POINT), a directory link (IO_REPARSE_TAG_SYMLINK) and whatever tag a
// later system brings lead elsewhere, and the walk must not follow them. The read-only, hidden,
// system and archive bits pass as they are; the volume-label bit never does.
Kind KindOf(std::uint32_t attributes, std::uint32_t reparseTag);

} // namespace winentry
