#pragma once

#include <sys/stat.h>

#include <cstdint>

// Whether what a look at a listed entry's name finds (its mode, device and inode, links not
// followed) is the directory the listing showed: the inode the listing gave, in the directory
// of device `parentDev`. A pure function of what stat and statfs answer, so that the rule is
// tested as a table.
//
// It must be a real directory. Most file systems list each entry's own inode, and then device
// and inode must be those. Some list other numbers, and there only the type can be checked, or
// the type and the inode: FUSE file systems that keep no inodes of their own list an unknown
// one; overlayfs over layers of several file systems lists the layers' inodes; a btrfs
// subvolume's top has a device of its own. `fsType` is statfs's f_type of the directory, 0
// where it is not known (then the exact rule holds).
inline bool IsTheListedDirectory(mode_t mode, dev_t dev, ino_t ino, dev_t parentDev,
                                 std::uint64_t listedIno, long fsType) {
    constexpr long kFuse = 0x65735546;    // FUSE_SUPER_MAGIC
    constexpr long kOverlay = 0x794c7630; // OVERLAYFS_SUPER_MAGIC
    constexpr long kBtrfs = 0x9123683E;   // BTRFS_SUPER_MAGIC
    if (!S_ISDIR(mode)) {
        return false;
    }
    switch (fsType) {
    case kFuse:
    case kOverlay:
        return true;
    case kBtrfs:
        return ino == listedIno;
    default:
        return dev == parentDev && ino == listedIno;
    }
}
