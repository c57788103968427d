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
    std::string ItemText(int index) const override { return items.at(index); }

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
    }
    void TearDown() override { CLog::Destroy(); }

    std::vector<std::string> messages;
};

const Rules kObj{"*.obj"};
const Rules kCvs{"CVS"};

} // namespace

TEST_F(CleanDirectoryWinTest, DeletesAndRecyclesWithBackslashedPathsInTheLogLines) {
    TempDir tmp;
    Touch(tmp / "a.obj");
    Touch(tmp / "keep.txt");
    Touch(tmp / "ro.obj", "kept");
    SetReadOnly(tmp / "ro.obj", true);
    Touch(tmp / "sub/b.obj");
    Touch(tmp / "sub/CVS/Entries");
    Touch(tmp / "dir.obj/c.txt");
    Touch(tmp / "CVS.obj/Entries"); // a file pattern never takes a directory

    CleanDirectory(tmp.dir() + "*.*", kCvs, kObj);

    const std::string d = tmp.dir();
    EXPECT_THAT(messages, UnorderedElementsAre("File " + d + "a.obj deleted",
                                               "Failed to delete file " + d + "ro.obj",
                                               "File " + d + "sub\\b.obj deleted",
                                               "Dir " + d + "sub\\CVS deleted"));
    EXPECT_EQ(ListDir(tmp.path()),
              (std::vector<std::string>{"CVS.obj", "dir.obj", "keep.txt", "ro.obj", "sub"}));
    EXPECT_THAT(ListDir(tmp / "sub"), IsEmpty());
    EXPECT_EQ(ReadAll(tmp / "ro.obj"), "kept");
}

TEST_F(CleanDirectoryWinTest, ADirectorySwappedAfterItWasListedIsNotEntered) {
    TempDir tmp;
    Touch(tmp / "sub/a.obj");
    // Before the walk takes its first entry the listing is made; then "sub" is swapped for a
    // directory of the same name, holding a file the walk must not reach.
    bool swapped = false;
    const WalkGoOn swap = [&] {
        if (!swapped) {
            swapped = true;
            fs::rename(tmp / "sub", tmp / "old");
            Touch(tmp / "sub/planted.obj");
        }
        return true;
    };
    CleanDirectory(tmp.dir() + "*.*", kCvs, kObj, swap);
    EXPECT_TRUE(swapped);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_TRUE(fs::exists(tmp / "sub/planted.obj"));
    EXPECT_TRUE(fs::exists(tmp / "old/a.obj")); // not in the listing, made before the swap
}

TEST_F(CleanDirectoryWinTest, AMissingTopDirectoryLogsNothing) {
    TempDir tmp;
    CleanDirectory(tmp.dir() + "missing\\*.*", kCvs, kObj);
    EXPECT_THAT(messages, IsEmpty());
}

TEST(WalkPathsWin, MasksAndShownPathsKeepTheBackslash) {
    EXPECT_EQ(MakeSubdirMask("C:\\proj\\*.*", "sub"), "C:\\proj\\sub\\*.*");
    EXPECT_EQ(MakeSubdirMask("\\\\srv\\share\\p\\*.*", "CVS"), "\\\\srv\\share\\p\\CVS\\*.*");
    EXPECT_EQ(EscapeControlBytes("C:\\proj\\a\tb.obj"), "C:\\proj\\a\\x09b.obj");
}
