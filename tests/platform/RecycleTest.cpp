#include <cstdlib>

#include <gtest/gtest.h>

#include "Confine.h"
#include "FileUtils.h"
#include "Recycle.h"
#include "TempTree.h"

using namespace testtree;

namespace {
class RecycleTest : public testing::Test {
protected:
    void SetUp() override { SandboxIn(tmp.path()); }
    TempDir tmp;
};
} // namespace

TEST_F(RecycleTest, MovesTheWholeDirectoryIntoTheTrash) {
    touch(tmp / "proj/CVS/Entries", "e");
    touch(tmp / "proj/CVS/deep/x.obj", "x");
    ASSERT_EQ(SendToRecycleBin(tmp / "proj/CVS"), 0);
    EXPECT_FALSE(exists(tmp / "proj/CVS"));
    EXPECT_EQ(readFile(tmp / "data/Trash/files/CVS/Entries"), "e");
    EXPECT_EQ(readFile(tmp / "data/Trash/files/CVS/deep/x.obj"), "x");
    const std::string info = readFile(tmp / "data/Trash/info/CVS.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
    EXPECT_NE(info.find("Path="), std::string::npos);
}

TEST_F(RecycleTest, NameThatIsNotUtf8IsMovedAsItsBytes) {
    const std::string name = "dir\xff\xfe";
    touch(tmp / (name + "/f"), "f");
    ASSERT_EQ(SendToRecycleBin(tmp / name), 0);
    EXPECT_FALSE(exists(tmp / name));
    EXPECT_EQ(readFile(tmp / ("data/Trash/files/" + name + "/f")), "f");
}

TEST_F(RecycleTest, MissingPathFailsWithANonZeroCode) {
    EXPECT_NE(SendToRecycleBin(tmp / "missing"), 0);
}
