// The walk on Windows, on real files: run under Wine here (confined from outside), and on Windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CLog.h"
#include "CleanDirectory.h"
#include "RecycleTesting.h"
#include "TickedRules.h"
#include "Utils.h"
#include "WinTree.h"

using namespace wintree;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testtree::TickedRules;

namespace {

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

const TickedRules kObj{"*.obj"};
const TickedRules kCvs{"CVS"};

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

// A CVS directory swapped for another directory between its listing and its recycle (a test
// hook at that moment): the guard's file id refuses it, the line says so with
// ERROR_INVALID_NAME, both directories stay and neither is entered; the one left alone goes.
TEST_F(CleanDirectoryWinTest, ADirectorySwappedBetweenItsListingAndItsRecycleStaysAndIsReported) {
    const fs::path proj = tmp / "proj";
    Touch(proj / "p0/CVS/x.obj", "listed");
    Touch(proj / "p1/CVS/Entries", "left alone");
    bool swapped = false;
    recycle_testing::SetSwapHook([&](recycle_testing::Moment, DirRef, const std::string&) {
        if (!swapped) {
            swapped = true;
            fs::rename(proj / "p0/CVS", proj / "p0/listed");
            Touch(proj / "p0/CVS/y.obj", "put in its place");
        }
    });
    CleanDirectory(d + "*.*", kCvs, kObj);
    recycle_testing::SetSwapHook({});

    ASSERT_TRUE(swapped);
    EXPECT_THAT(messages, UnorderedElementsAre("Failed to delete " + d + "p0\\CVS with status 123",
                                               "Dir " + d + "p1\\CVS deleted"));
    EXPECT_EQ(ReadAll(proj / "p0/listed/x.obj"), "listed");
    EXPECT_EQ(ReadAll(proj / "p0/CVS/y.obj"), "put in its place");
    EXPECT_FALSE(fs::exists(proj / "p1/CVS"));
}

TEST_F(CleanDirectoryWinTest, AMissingTopDirectoryLogsNothing) {
    CleanDirectory(d + "missing\\*.*", kCvs, kObj);
    EXPECT_THAT(messages, IsEmpty());
}

namespace {

// Makes the directory `path` with its name taken literally ("\\?\"), as a name Win32 would
// rewrite can only be made; the error code when it cannot be.
DWORD MakeLiteralDirectory(const fs::path& path) {
    const std::wstring literal = L"\\\\?\\" + path.wstring();
    return CreateDirectoryW(literal.c_str(), nullptr) ? 0 : GetLastError();
}

// True when the directory `path` exists with its name as it was made.
bool LiteralDirectoryExists(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW((L"\\\\?\\" + path.wstring()).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void TouchLiteral(const fs::path& path) {
    const HANDLE file = CreateFileW((L"\\\\?\\" + path.wstring()).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << U8(path) << ": error " << GetLastError();
    CloseHandle(file);
}

bool LiteralExists(const fs::path& path) {
    return GetFileAttributesW((L"\\\\?\\" + path.wstring()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes the tree at `path` with every name taken literally. std::filesystem parses its paths
// as Win32 does, so it would reach "a" for "a." and never remove "a." itself.
void RemoveLiteralTree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((L"\\\\?\\" + path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveLiteralTree(path + L"\\" + name);
            } else {
                DeleteFileW((L"\\\\?\\" + path + L"\\" + name).c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW((L"\\\\?\\" + path).c_str());
}

// The test's tree, removed literally before the TempDir goes.
struct LiteralTree {
    fs::path root;
    ~LiteralTree() { RemoveLiteralTree(root.wstring()); }
};

} // namespace

// "a.\CVS" handed to the shell as a plain path would name "a\CVS": the walk reports the failure
// and walks "a.\CVS" instead, and the sibling stays.
TEST_F(CleanDirectoryWinTest, ADirectoryWhosePathWin32WouldRewriteIsNotHandedToTheShell) {
    const fs::path proj = tmp / "proj";
    const LiteralTree cleanUp{tmp.path()};
    Touch(proj / "a/CVS", "the sibling file");
    const DWORD made = MakeLiteralDirectory(proj / "a.");
    if (made != 0) {
        GTEST_SKIP() << "this file system makes no directory named \"a.\" (error " << made << ")";
    }
    ASSERT_EQ(MakeLiteralDirectory(proj / "a." / "CVS"), 0u);
    TouchLiteral(proj / "a." / "CVS" / "x.obj");

    CleanDirectory(d + "*.*", kCvs, kObj);

    EXPECT_THAT(messages, UnorderedElementsAre("Failed to delete " + d + "a.\\CVS with status 123",
                                               "File " + d + "a.\\CVS\\x.obj deleted"));
    EXPECT_EQ(ReadAll(proj / "a/CVS"), "the sibling file");
    EXPECT_TRUE(LiteralDirectoryExists(proj / "a." / "CVS"));
    EXPECT_FALSE(LiteralExists(proj / "a." / "CVS" / "x.obj"));
}

// A trailing space, a device name above the entry, the project directory's own name: each
// refused, walked, reported with 123; a plain name beside them still goes to the bin.
TEST_F(CleanDirectoryWinTest, EveryComponentOfThePathIsCheckedAndAPlainOneStillGoesToTheBin) {
    const fs::path proj = tmp / "proj";
    const LiteralTree cleanUp{tmp.path()};
    const std::string token = U8(tmp.path());
    Touch(proj / "plain/CVS/Entries", token);
    const struct {
        const char* dir;
        const char* why;
    } refused[] = {{"b ", "a trailing space"},
                   {"aux", "a device name"},
                   {"nul.d", "a device name before an extension"}};
    std::vector<std::string> expected{"Dir " + d + "plain\\CVS deleted"};
    for (const auto& c : refused) {
        if (const DWORD made = MakeLiteralDirectory(proj / c.dir); made != 0) {
            GTEST_SKIP() << "this file system makes no directory named \"" << c.dir << "\" ("
                         << c.why << "): error " << made;
        }
        ASSERT_EQ(MakeLiteralDirectory(proj / c.dir / "CVS"), 0u);
        TouchLiteral(proj / c.dir / "CVS" / "x.obj");
        expected.push_back("Failed to delete " + d + c.dir + "\\CVS with status 123");
        expected.push_back("File " + d + c.dir + "\\CVS\\x.obj deleted");
    }

    CleanDirectory(d + "*.*", kCvs, kObj);

    EXPECT_THAT(messages, testing::UnorderedElementsAreArray(expected));
    EXPECT_FALSE(fs::exists(proj / "plain/CVS"));
    for (const auto& c : refused) {
        EXPECT_TRUE(LiteralDirectoryExists(proj / c.dir / "CVS")) << c.why;
    }
    EXPECT_IN_THE_BIN_OR_SKIP("Entries", token);
}

TEST_F(CleanDirectoryWinTest, AProjectDirectoryWhoseOwnNameWin32WouldRewriteRecyclesNothing) {
    const fs::path top = tmp / "proj.";
    const LiteralTree cleanUp{tmp.path()};
    const DWORD made = MakeLiteralDirectory(top);
    if (made != 0) {
        GTEST_SKIP() << "this file system makes no directory named \"proj.\" (error " << made
                     << ")";
    }
    ASSERT_EQ(MakeLiteralDirectory(top / "CVS"), 0u);
    Touch(tmp / "proj/CVS/Entries", "the other project's"); // what "proj.\CVS" would name
    const std::string topDir = U8(top) + "\\";

    CleanDirectory("\\\\?\\" + topDir + "*.*", kCvs, kObj);

    EXPECT_THAT(messages,
                UnorderedElementsAre("Failed to delete \\\\?\\" + topDir + "CVS with status 123"));
    EXPECT_TRUE(LiteralDirectoryExists(top / "CVS"));
    EXPECT_EQ(ReadAll(tmp / "proj/CVS/Entries"), "the other project's");
}

// "T\Delphi1." and "T\Delphi1 " beside "T\Delphi1", named as plain paths: the walk is of the
// directory named, and "Delphi1" is left whole. No directory in it is handed to the shell.
TEST_F(CleanDirectoryWinTest,
       AProjectDirectoryNamedWithATrailingDotOrBlankIsItselfAndNotItsSibling) {
    const LiteralTree cleanUp{tmp.path()};
    Touch(tmp / "T/Delphi1/CVS/Entries", "the sibling's");
    Touch(tmp / "T/Delphi1/plain.obj", "the sibling's");
    for (const char* ending : {".", " "}) {
        const fs::path top = tmp / "T" / (std::string("Delphi1") + ending);
        SCOPED_TRACE(U8(top));
        if (const DWORD made = MakeLiteralDirectory(top); made != 0) {
            GTEST_SKIP() << "this file system makes no directory named \"" << U8(top.filename())
                         << "\" (error " << made << ")";
        }
        ASSERT_EQ(MakeLiteralDirectory(top / "CVS"), 0u);
        TouchLiteral(top / "CVS" / "Entries");
        TouchLiteral(top / "dot.obj");
        messages.clear();

        const std::string topDir = U8(top) + "\\";
        CleanDirectory(topDir + "*.*", kCvs, kObj);

        EXPECT_THAT(messages,
                    UnorderedElementsAre("File " + topDir + "dot.obj deleted",
                                         "Failed to delete " + topDir + "CVS with status 123"));
        EXPECT_FALSE(LiteralExists(top / "dot.obj"));
        EXPECT_TRUE(LiteralExists(top / "CVS" / "Entries"));
        EXPECT_EQ(ReadAll(tmp / "T/Delphi1/plain.obj"), "the sibling's");
        EXPECT_EQ(ReadAll(tmp / "T/Delphi1/CVS/Entries"), "the sibling's");
    }
}

// The bound counts UTF-16 units, as the system's own path limit does: with a 140-unit mask, a
// name of 118 units (117 characters, 238 bytes) is visited and one of 119 is not.
TEST_F(CleanDirectoryWinTest, LengthBoundCountsUtf16Units) {
    const std::string base = tmp.dir();
    ASSERT_LT(base.size(), 90u);
    const fs::path top = tmp / std::string(140 - 4 - base.size(), 'p');
    const LiteralTree cleanUp{tmp.path()};
    const std::string mask = U8(top) + "\\*.*";
    ASSERT_EQ(mask.size(), 140u);
    std::string e116;
    for (int i = 0; i < 116; ++i) {
        e116 += "\xc3\xa9"; // "é", one unit
    }
    const std::string smiley = "\xf0\x9f\x98\x80"; // one character, two units
    const fs::path visited = top / FromU8(smiley + e116);
    const fs::path refused = top / FromU8(smiley + e116 + "\xc3\xa9");
    ASSERT_EQ(MakeLiteralDirectory(top), 0u);
    for (const fs::path& dir : {visited, refused}) {
        ASSERT_EQ(MakeLiteralDirectory(dir), 0u);
        TouchLiteral(dir / "x.obj");
    }
    ASSERT_EQ(MakeLiteralDirectory(visited / "d"), 0u);
    TouchLiteral(visited / "d" / "y.obj"); // its mask is 259 units: not entered

    CleanDirectory(mask, kCvs, kObj);

    EXPECT_THAT(messages, ElementsAre("File " + U8(visited) + "\\x.obj deleted"));
    EXPECT_FALSE(LiteralExists(visited / "x.obj"));
    EXPECT_TRUE(LiteralExists(visited / "d" / "y.obj"));
    EXPECT_TRUE(LiteralExists(refused / "x.obj"));
}

TEST(UtilsWin, MasksAndShownPathsKeepTheBackslash) {
    EXPECT_EQ(MakeSubdirMask("C:\\proj\\*.*", "sub"), "C:\\proj\\sub\\*.*");
    EXPECT_EQ(MakeSubdirMask("\\\\srv\\share\\p\\*.*", "CVS"), "\\\\srv\\share\\p\\CVS\\*.*");
    EXPECT_EQ(EscapeControlBytes("C:\\proj\\a\tb.obj"), "C:\\proj\\a\\x09b.obj");
}
