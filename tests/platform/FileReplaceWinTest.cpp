// The durable file replacement on Windows, on real files.
#include <gtest/gtest.h>

#include <windows.h>

#include "FileReplace.h"
#include "WinTree.h"

using namespace wintree;

TEST(FileReplaceWin, CreatesThenReplacesWithTheExactBytesAndLeavesNoTemporaryFile) {
    TempDir tmp;
    const std::string ini = U8(tmp / "quarnel-clean.ini");
    EXPECT_EQ(ReplaceFileContent(ini, "[a]\r\nk=1\r\n"), std::nullopt);
    EXPECT_EQ(ReadAll(tmp / "quarnel-clean.ini"), "[a]\r\nk=1\r\n");
    EXPECT_EQ(ReplaceFileContent(ini, std::string("x\0y\n", 4)), std::nullopt);
    EXPECT_EQ(ReadAll(tmp / "quarnel-clean.ini"), std::string("x\0y\n", 4));
    EXPECT_EQ(ListDir(tmp.path()), std::vector<std::string>{"quarnel-clean.ini"});

    const FileContent read = ReadRegularFile(ini);
    EXPECT_EQ(read.status, FileContent::Status::Read);
    EXPECT_EQ(read.bytes, std::string("x\0y\n", 4));
}

TEST(FileReplaceWin, AReadOnlyFileIsRefusedAndStaysAsItWas) {
    TempDir tmp;
    Touch(tmp / "q.ini", "old");
    SetReadOnly(tmp / "q.ini", true);
    const auto failure = ReplaceFileContent(U8(tmp / "q.ini"), "new");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, "the file is read-only");
    EXPECT_FALSE(failure->reason.empty());
    EXPECT_EQ(ReadAll(tmp / "q.ini"), "old");
    EXPECT_NE(GetFileAttributesW((tmp / "q.ini").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ListDir(tmp.path()), std::vector<std::string>{"q.ini"});
}

TEST(FileReplaceWin, ADirectoryOrAMissingFolderFailsAndNothingIsMade) {
    TempDir tmp;
    fs::create_directory(tmp / "q.ini");
    EXPECT_TRUE(ReplaceFileContent(U8(tmp / "q.ini"), "new").has_value());
    EXPECT_TRUE(fs::is_directory(tmp / "q.ini"));
    EXPECT_TRUE(ReplaceFileContent(U8(tmp / "missing/q.ini"), "new").has_value());
    EXPECT_EQ(ListDir(tmp.path()), std::vector<std::string>{"q.ini"});
}

TEST(FileReplaceWin, ReadingTellsAMissingFileFromOneThatIsNoRegularFile) {
    TempDir tmp;
    EXPECT_EQ(ReadRegularFile(U8(tmp / "missing.ini")).status, FileContent::Status::Missing);
    EXPECT_EQ(ReadRegularFile(U8(tmp / "no/such.ini")).status, FileContent::Status::Missing);
    fs::create_directory(tmp / "dir.ini");
    const FileContent dir = ReadRegularFile(U8(tmp / "dir.ini"));
    EXPECT_EQ(dir.status, FileContent::Status::Failed);
    EXPECT_TRUE(dir.bytes.empty());
}

TEST(FileReplaceWin, AFailedMoveLeavesTheFileAsItWasAndNoTemporaryFile) {
    TempDir tmp;
    Touch(tmp / "q.ini", "old");
    // Another program holds the file open and lets no one delete or replace it meanwhile: the
    // temporary file is written and flushed, and its move over the file fails.
    const HANDLE holder =
        CreateFileW((tmp / "q.ini").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const auto failure = ReplaceFileContent(U8(tmp / "q.ini"), "new");
    CloseHandle(holder);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, "renaming");
    EXPECT_FALSE(failure->reason.empty());
    EXPECT_EQ(ReadAll(tmp / "q.ini"), "old");
    EXPECT_EQ(ListDir(tmp.path()), std::vector<std::string>{"q.ini"});
}
