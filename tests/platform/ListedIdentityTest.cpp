// The rule by which the trash takes a directory as the one the listing showed, as a table of
// what stat and statfs can answer.
#include "ListedIdentity.h"

#include <gtest/gtest.h>

namespace {

TEST(ListedIdentity, ARealDirectoryWithTheListedInodeWhereTheFileSystemListsItsOwn) {
    constexpr mode_t kDir = S_IFDIR | 0700;
    constexpr mode_t kLink = S_IFLNK | 0777;
    constexpr long kExt4 = 0xEF53;
    constexpr long kTmpfs = 0x01021994;
    constexpr long kFuse = 0x65735546;
    constexpr long kOverlay = 0x794c7630;
    constexpr long kBtrfs = 0x9123683E;
    struct Case {
        const char* what;
        mode_t mode;
        dev_t dev;
        ino_t ino;
        long fsType;
        bool listed;
    };
    // The directory listed lies on device 8 with inode 100.
    const Case cases[] = {
        {"the listed directory", kDir, 8, 100, kExt4, true},
        {"the listed directory, file system unknown", kDir, 8, 100, 0, true},
        {"another directory in its place", kDir, 8, 101, kExt4, false},
        {"another directory, file system unknown", kDir, 8, 101, 0, false},
        {"a directory of another device", kDir, 9, 100, kTmpfs, false},
        {"a link in its place", kLink, 8, 100, kExt4, false},
        {"a link on FUSE", kLink, 8, 100, kFuse, false},
        {"FUSE lists no inode of its own", kDir, 8, 0xffffffff, kFuse, true},
        {"overlayfs lists a layer's inode", kDir, 8, 5, kOverlay, true},
        {"a btrfs subvolume's top: a device of its own", kDir, 40, 100, kBtrfs, true},
        {"btrfs: another inode", kDir, 8, 101, kBtrfs, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTheListedDirectory(c.mode, c.dev, c.ino, 8, 100, c.fsType), c.listed) << c.what;
    }
}

} // namespace
