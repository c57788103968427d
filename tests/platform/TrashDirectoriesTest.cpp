#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Confine.h"
#include "TempTree.h"
#include "TrashDirectories.h"
#include "TrashTestSupport.h"

using namespace testtree;
using namespace trashtest;

namespace {

constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;

// What lstat would answer for an entry of the type and mode `mode`, owned by `owner`.
Lookup Entry(mode_t mode, uid_t owner = kUser) {
    struct stat st {};
    st.st_mode = mode;
    st.st_uid = owner;
    return st;
}

const Lookup kMissing;
const Lookup kStickyDir = Entry(S_IFDIR | 01777, 0);
const Lookup kOwnDir = Entry(S_IFDIR | 0700);
const Lookup kOthersDir = Entry(S_IFDIR | 0700, kOther);
const Lookup kLink = Entry(S_IFLNK | 0777);
const Lookup kFile = Entry(S_IFREG | 0600);

const char* StepName(TopdirTrashStep step) {
    switch (step) {
    case TopdirTrashStep::UseShared:
        return "UseShared";
    case TopdirTrashStep::MakeShared:
        return "MakeShared";
    case TopdirTrashStep::UseOwn:
        return "UseOwn";
    case TopdirTrashStep::MakeOwn:
        return "MakeOwn";
    case TopdirTrashStep::Refuse:
        return "Refuse";
    }
    return "?";
}

} // namespace

TEST(TrashPolicy, TheTrashAtTheTopOfAMountIsChosenOnlyWhereItPassesTheChecks) {
    struct Row {
        const char* what;
        Lookup shared;    // $topdir/.Trash
        Lookup sharedOwn; // $topdir/.Trash/$uid
        Lookup own;       // $topdir/.Trash-$uid
        TopdirTrashStep step;
    };
    const std::vector<Row> rows = {
        {"nothing there yet", kMissing, kMissing, kMissing, TopdirTrashStep::MakeOwn},
        {"own trash made before", kMissing, kMissing, kOwnDir, TopdirTrashStep::UseOwn},
        {"own trash is someone else's", kMissing, kMissing, kOthersDir, TopdirTrashStep::Refuse},
        {"own trash is a link", kMissing, kMissing, kLink, TopdirTrashStep::Refuse},
        {"own trash is a file", kMissing, kMissing, kFile, TopdirTrashStep::Refuse},
        {"own trash without owner's rights still the user's", kMissing, kMissing,
         Entry(S_IFDIR | 0), TopdirTrashStep::UseOwn},
        {"sticky .Trash, no user directory in it", kStickyDir, kMissing, kMissing,
         TopdirTrashStep::MakeShared},
        {"sticky .Trash with the user's directory", kStickyDir, kOwnDir, kOwnDir,
         TopdirTrashStep::UseShared},
        {"sticky .Trash, the user's directory is someone else's", kStickyDir, kOthersDir, kMissing,
         TopdirTrashStep::MakeOwn},
        {"sticky .Trash, the user's directory is a link", kStickyDir, kLink, kOwnDir,
         TopdirTrashStep::UseOwn},
        {"sticky .Trash, the user's entry is a file", kStickyDir, kFile, kMissing,
         TopdirTrashStep::MakeOwn},
        {".Trash without the sticky bit", Entry(S_IFDIR | 0777, 0), kOwnDir, kMissing,
         TopdirTrashStep::MakeOwn},
        {".Trash a link to a sticky directory", Entry(S_IFLNK | 01777, 0), kOwnDir, kOwnDir,
         TopdirTrashStep::UseOwn},
        {".Trash a sticky file", Entry(S_IFREG | 01777, 0), kOwnDir, kMissing,
         TopdirTrashStep::MakeOwn},
        {"sticky .Trash owned by the user is fine too", Entry(S_IFDIR | 01777), kOwnDir, kMissing,
         TopdirTrashStep::UseShared},
        {"both failing", kStickyDir, kOthersDir, kOthersDir, TopdirTrashStep::Refuse},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(StepName(ChooseTopdirTrash(row.shared, row.sharedOwn, row.own, kUser)),
                     StepName(row.step))
            << row.what;
    }
}

TEST(TrashPolicy, OneMountIsDecidedByTheMountIdsWhereTheKernelTellsThem) {
    struct Row {
        const char* what;
        MountFacts a;
        MountFacts b;
        bool one;
    };
    const std::vector<Row> rows = {
        {"same mount", {8, 21}, {8, 21}, true},
        {"bind mount of the same file system", {8, 21}, {8, 35}, false},
        {"another file system", {8, 21}, {9, 40}, false},
        {"ids unknown, same device", {8, 0}, {8, 0}, true},
        {"ids unknown, other device", {8, 0}, {9, 0}, false},
        {"one id unknown: the devices decide", {8, 21}, {8, 0}, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OnOneMount(row.a, row.b), row.one) << row.what;
        EXPECT_EQ(OnOneMount(row.b, row.a), row.one) << row.what;
    }
}

TEST(TrashPolicy, MountIdsTellTheMountsApartHere) {
    TempDir tmp;
    MountFacts dir;
    MountFacts root;
    ASSERT_TRUE(MountOfPath(tmp / "not/yet/made", dir)); // the nearest existing part's
    ASSERT_TRUE(MountOfPath("/proc", root));
    if (dir.mountId == 0) {
        GTEST_SKIP() << "this kernel tells no mount ids (statx STATX_MNT_ID): devices decide";
    }
    EXPECT_FALSE(OnOneMount(dir, root));
    const OpenDir open(tmp.path());
    MountFacts byFd;
    ASSERT_TRUE(MountOf(open.fd, byFd));
    EXPECT_EQ(byFd.mountId, dir.mountId);
    EXPECT_EQ(byFd.dev, dir.dev);
}

TEST(TrashDirectories, RecognisesTheHomeTrashWhereverItsLinkLeads) {
    TempDir tmp;
    SandboxIn(tmp.path());
    mkdirp(tmp / "data/Trash/files/x");
    mkdirp(tmp / "proj/Trash");
    mkdirp(tmp / "proj/.Trash-0");
    {
        const TrashDirectories trashDirs;
        const OpenDir data(tmp / "data");
        const OpenDir proj(tmp / "proj");
        EXPECT_TRUE(trashDirs.IsTrash(data.fd, "Trash"));
        EXPECT_FALSE(trashDirs.IsTrash(proj.fd, "Trash"));
        EXPECT_FALSE(trashDirs.IsTrash(proj.fd, ".Trash-0")); // not at the top of a mount
        EXPECT_TRUE(trashDirs.Contains(OpenDir(tmp / "data/Trash").fd));
        EXPECT_TRUE(trashDirs.Contains(OpenDir(tmp / "data/Trash/files/x").fd));
        EXPECT_FALSE(trashDirs.Contains(proj.fd));
        EXPECT_FALSE(trashDirs.Contains(data.fd));
    }
    // A home trash that is a link: the directory it leads to is the trash.
    removeTree(tmp / "data/Trash");
    mkdirp(tmp / "elsewhere/bin");
    symlink(tmp / "elsewhere/bin", tmp / "data/Trash");
    const TrashDirectories trashDirs;
    const OpenDir elsewhere(tmp / "elsewhere");
    EXPECT_TRUE(trashDirs.IsTrash(elsewhere.fd, "bin"));
    EXPECT_TRUE(trashDirs.Contains(OpenDir(tmp / "elsewhere/bin").fd));
}
