// The walk on Windows, on real files: run under Wine here (confined from outside), and on Windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CLog.h"
#include "CleanDirectory.h"
#include "RuleList.h"
#include "Utils.h"
#include "WinTree.h"

using namespace wintree;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

class Rules : public RuleList {
public:
    Rules(std::initializer_list<std::string> items) : items(items) {}
    int ItemCount() const override { return static_cast<int>(items.size()); }
    bool Checked(int) const override { return true; }
    const std::string& ItemText(int index) const override { return items.at(index); }

private:
    std::vector<std::string> items;
};

// The messages the walk logs, without their time stamps.
class CleanDirectoryWinTest : public testing::Test {
protected:
    void SetUp() override {
        CLog::Instance()->callback = [](void* context, const char* line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line + 25);
        };
        CLog::Instance()->callbackData = &messages;
        ProcessTrashData(); // under Wine the bin, beside the trees
    }
    void TearDown() override { CLog::Destroy(); }

    TempDir tmp;
    const std::string d = U8(tmp / "proj") + "\\";
    std::vector<std::string> messages;
};

const Rules kObj{"*.obj"};
const Rules kCvs{"CVS"};

} // namespace

TEST_F(CleanDirectoryWinTest, DeletesAndRecyclesWithBackslashedPathsInTheLogLines) {
    const fs::path proj = tmp / "proj";
    Touch(proj / "a.obj");
    Touch(proj / "keep.txt");
    Touch(proj / "ro.obj", "kept");
    SetReadOnly(proj / "ro.obj", true);
    Touch(proj / "sub/b.obj");
    Touch(proj / "sub/CVS/Entries");
    Touch(proj / "dir.obj/c.txt");
    Touch(proj / "CVS.obj/Entries"); // a file pattern never takes a directory

    CleanDirectory(d + "*.*", kCvs, kObj);

    EXPECT_THAT(messages, UnorderedElementsAre("File " + d + "a.obj deleted",
                                               "Failed to delete file " + d + "ro.obj",
                                               "File " + d + "sub\\b.obj deleted",
                                               "Dir " + d + "sub\\CVS deleted"));
    EXPECT_EQ(ListDir(proj),
              (std::vector<std::string>{"CVS.obj", "dir.obj", "keep.txt", "ro.obj", "sub"}));
    EXPECT_THAT(ListDir(proj / "sub"), IsEmpty());
    EXPECT_EQ(ReadAll(proj / "ro.obj"), "kept");
}

TEST_F(CleanDirectoryWinTest, ADirectorySwappedAfterItWasListedIsNotEntered) {
    const fs::path proj = tmp / "proj";
    Touch(proj / "sub/a.obj");
    // Before the walk takes its first entry the listing is made; then "sub" is swapped for a
    // directory of the same name, holding a file the walk must not reach.
    bool swapped = false;
    const WalkGoOn swap = [&] {
        if (!swapped) {
            swapped = true;
            fs::rename(proj / "sub", proj / "old");
            Touch(proj / "sub/planted.obj");
        }
        return true;
    };
    CleanDirectory(d + "*.*", kCvs, kObj, swap);
    EXPECT_TRUE(swapped);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_TRUE(fs::exists(proj / "sub/planted.obj"));
    EXPECT_TRUE(fs::exists(proj / "old/a.obj")); // not in the listing, made before the swap
}

TEST_F(CleanDirectoryWinTest, AMissingTopDirectoryLogsNothing) {
    CleanDirectory(d + "missing\\*.*", kCvs, kObj);
    EXPECT_THAT(messages, IsEmpty());
}

TEST(UtilsWin, MasksAndShownPathsKeepTheBackslash) {
    EXPECT_EQ(MakeSubdirMask("C:\\proj\\*.*", "sub"), "C:\\proj\\sub\\*.*");
    EXPECT_EQ(MakeSubdirMask("\\\\srv\\share\\p\\*.*", "CVS"), "\\\\srv\\share\\p\\CVS\\*.*");
    EXPECT_EQ(EscapeControlBytes("C:\\proj\\a\tb.obj"), "C:\\proj\\a\\x09b.obj");
}
