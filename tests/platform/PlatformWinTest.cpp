// The Win32 side of the platform layer, on real files: run under Wine here, and on Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include "AppendFile.h"
#include "ChildExit.h"
#include "DateTime.h"
#include "Enumeration.h"
#include "FileUtils.h"
#include "FindFile.h"
#include "Recycle.h"
#include "TrashDirectories.h"
#include "WinTree.h"

using namespace wintree;

namespace {

// Positions `rec` on the entry `name` of the enumeration of `mask`; false when it is missing.
bool FindEntry(const std::string& mask, const std::string& name, TSearchRec& rec) {
    // On success rec stays open on the match, so callers can pass rec.Dir() on while the listing
    // is still held.
    if (FindFirst(mask, faAnyFile, rec) != 0) {
        return false;
    }
    // FindFirst has already delivered an entry, so the name is tested before the first FindNext; a
    // plain while loop would skip that entry.
    do {
        if (rec.Name == name) {
            // Returning at once matters: FindFirstAt and SendToRecycleBin accept only the entry
            // rec stands on, and one more FindNext would make them refuse this name.
            return true;
        }
    } while (FindNext(rec) == 0);
    return false;
}

// Runs `command` with cmd.exe in another process and gives its exit code; one that still runs
// after a minute hangs, and is ended.
DWORD RunCmd(const std::wstring& command) {
    std::wstring line = L"cmd.exe /c " + command;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets the buffer of a local string and
    // not a literal.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        // As a DWORD this is 4294967295, so a process that could not be started reads as a failed
        // command and not as exit code 0.
        return static_cast<DWORD>(-1);
    }
    DWORD code = 0;
    testtree::EndedWithin(process.hProcess, std::chrono::seconds(60), code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace

TEST(FindFileWin, DeliversEveryEntryUtf8NamedWithOnlyRealDirectoriesMarked) {
    TempDir tmp;
    Touch(tmp / "a.obj");
    Touch(tmp / "noext");
    Touch(tmp / "\xc3\xbc\xe5\x90\x8d.obj"); // "ü名.obj"
    Touch(tmp / "ro.obj");
    SetReadOnly(tmp / "ro.obj", true);
    fs::create_directory(tmp / "sub");
    fs::create_directory(tmp / "dir.obj");

    const auto seen = testtree::enumerate(tmp.dir() + "*.*");
    // Four files, two directories, and the entries "." and "..".
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen.at(".") & faDirectory, faDirectory);
    EXPECT_EQ(seen.at("..") & faDirectory, faDirectory);
    EXPECT_EQ(seen.at("sub") & faDirectory, faDirectory);
    EXPECT_EQ(seen.at("dir.obj") & faDirectory, faDirectory);
    // Masked, because a file system may set other bits on a new file, such as the archive
    // attribute, and these must not decide the test.
    EXPECT_EQ(seen.at("a.obj") & faDirectory, 0);
    EXPECT_EQ(seen.at("noext") & faDirectory, 0);
    EXPECT_EQ(seen.at("\xc3\xbc\xe5\x90\x8d.obj") & faDirectory, 0);
    // Both bits are kept by the mask and only one may remain: read-only is reported, and it does
    // not make the file a directory.
    EXPECT_EQ(seen.at("ro.obj") & (faDirectory | faReadOnly), faReadOnly);

    // Another file part selects by the shell's pattern rules.
    const auto objs = testtree::enumerate(tmp.dir() + "*.obj");
    // The three .obj files and the directory dir.obj: the mask selects by name alone, whatever the
    // kind of entry. "sub", "noext", "." and ".." drop out.
    EXPECT_EQ(objs.size(), 4u);
    EXPECT_FALSE(objs.count("noext"));
}

TEST(FindFileWin, ADirectoryOfManyListingsIsDeliveredWholeAndOnce) {
    TempDir tmp;
    const auto names = testtree::manyEntryNames(3000); // several listing calls' worth
    for (const std::string& name : names) {
        // Through \\?\: a 255-character name makes the path longer than MAX_PATH.
        const std::wstring path = L"\\\\?\\" + (tmp / name).wstring();
        // CREATE_NEW fails on a name that already exists, so two names the file system holds to be
        // equal stop the test here instead of upsetting the count below.
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name.size() << " bytes: " << GetLastError();
        CloseHandle(file);
    }
    const auto seen = testtree::enumerate(tmp.dir() + "*.*");
    // The two extra entries are "." and "..".
    EXPECT_EQ(seen.size(), names.size() + 2);
    for (const std::string& name : names) {
        EXPECT_EQ(seen.count(name), 1u) << name.size() << " bytes: " << name.substr(0, 8);
    }
}

TEST(FindFileWin, MissingDirectoryOrFileInPlaceOfItStartsNothing) {
    TempDir tmp;
    // With this file present, "file\*.*" has a directory part that exists but is no directory, a
    // different failure from the missing one.
    Touch(tmp / "file");
    TSearchRec rec;
    EXPECT_NE(FindFirst(tmp.dir() + "missing\\*.*", faAnyFile, rec), 0);
    // A failed start holds no directory, so the same record can be used for the next FindFirst
    // without closing it first.
    EXPECT_EQ(rec.Dir(), nullptr);
    EXPECT_NE(FindFirst(tmp.dir() + "file\\*.*", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Dir(), nullptr);
    // Closing a record that holds nothing has to be harmless as well.
    FindClose(rec);
}

TEST(FindFileWin, AHeldDirectoryCannotBeRenamedByAnotherProcessUntilItIsClosed) {
    TempDir tmp;
    Touch(tmp / "sub/a.obj");
    const std::wstring from = (tmp / "sub").wstring();
    const std::wstring to = (tmp / "moved").wstring();
    {
        TSearchRec rec;
        ASSERT_EQ(FindFirst(tmp.dir() + "sub\\*.*", faAnyFile, rec), 0);
        EXPECT_NE(RunCmd(L"move \"" + from + L"\" \"" + to + L"\""), 0u);
        // The exit code of "move" says only that it failed. The same rename made here also gives
        // the reason, a sharing violation, which points to the open handle and not to a wrong
        // path.
        EXPECT_FALSE(MoveFileW(from.c_str(), to.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_TRUE(fs::exists(tmp / "sub/a.obj"));
        // Its files can still be deleted.
        EXPECT_TRUE(DeleteFileAt(rec.Dir(), "a.obj"));
        FindClose(rec);
    }
    // Closed, it can: the refusal came from the handle held.
    EXPECT_EQ(RunCmd(L"move \"" + from + L"\" \"" + to + L"\""), 0u);
    EXPECT_TRUE(fs::exists(tmp / "moved"));
}

TEST(FindFileWin, ASubdirectoryIsEnteredOnlyAsTheListedEntryWithTheListedId) {
    TempDir tmp;
    Touch(tmp / "sub/a.obj");
    Touch(tmp / "other/b.obj");
    {
        TSearchRec top;
        // Each block has records of its own, which let go of their directories at its end. The
        // next block renames "sub", and that would be refused while a record still held it.
        ASSERT_TRUE(FindEntry(tmp.dir() + "*.*", "sub", top));
        TSearchRec sub;
        ASSERT_EQ(FindFirstAt(top.Dir(), "sub", tmp.dir() + "sub\\*.*", faAnyFile, sub), 0);
        // Lists the directory a second time by its path while sub holds it: the hold stops
        // renames, not other readers.
        EXPECT_EQ(testtree::enumerate(tmp.dir() + "sub\\*.*").count("a.obj"), 1u);
        // Held too: neither the parent nor the entered directory can be renamed.
        EXPECT_FALSE(MoveFileW((tmp / "sub").c_str(), (tmp / "sub2").c_str()));
        EXPECT_FALSE(MoveFileW(tmp.path().c_str(), (tmp.path().wstring() + L"x").c_str()));
        // Any name but the entry in hand starts nothing.
        TSearchRec other;
        EXPECT_NE(FindFirstAt(top.Dir(), "other", tmp.dir() + "other\\*.*", faAnyFile, other), 0);
        // ".." is a directory and stands in the same listing, yet it is refused, because top is on
        // "sub".
        EXPECT_NE(FindFirstAt(top.Dir(), "..", tmp.dir() + "..\\*.*", faAnyFile, other), 0);
    }
    {
        // Listed, then swapped for another directory of the same name: its id differs.
        TSearchRec top;
        ASSERT_TRUE(FindEntry(tmp.dir() + "*.*", "sub", top));
        // Moved aside and not deleted: while the old directory exists its id stays taken, so the
        // new "sub" cannot be given the same one. The listing must come before the swap, since top
        // carries the id seen then.
        fs::rename(tmp / "sub", tmp / "old");
        Touch(tmp / "sub/planted.obj");
        TSearchRec sub;
        EXPECT_NE(FindFirstAt(top.Dir(), "sub", tmp.dir() + "sub\\*.*", faAnyFile, sub), 0);
        EXPECT_EQ(sub.Dir(), nullptr);
    }
    {
        // Listed as a directory, then a file in its place.
        TSearchRec top;
        ASSERT_TRUE(FindEntry(tmp.dir() + "*.*", "other", top));
        fs::remove_all(tmp / "other");
        Touch(tmp / "other");
        TSearchRec sub;
        EXPECT_NE(FindFirstAt(top.Dir(), "other", tmp.dir() + "other\\*.*", faAnyFile, sub), 0);
    }
}

TEST(FindFileWin, ALinkedDirectoryIsNoDirectoryAndIsNotEntered) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "Wine makes no Windows symbolic links or junctions (CreateSymbolicLinkW "
                        "is a stub there), and Linux links are followed even with "
                        "FILE_OPEN_REPARSE_POINT";
    }
    TempDir tmp;
    TempDir outside;
    Touch(outside / "keep.obj");
    // The second flag lets an account without the symbolic link privilege make the link where
    // Developer Mode is on; elsewhere the call fails and the test is skipped.
    if (!CreateSymbolicLinkW((tmp / "link").c_str(), outside.path().c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY |
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no right to make symbolic links here (error " << GetLastError() << ")";
    }
    // at() throws when the name is missing, so this also requires that the link is listed at all,
    // only without the directory mark.
    EXPECT_EQ(testtree::enumerate(tmp.dir() + "*.*").at("link") & faDirectory, 0);
    TSearchRec top;
    ASSERT_TRUE(FindEntry(tmp.dir() + "*.*", "link", top));
    TSearchRec sub;
    EXPECT_NE(FindFirstAt(top.Dir(), "link", tmp.dir() + "link\\*.*", faAnyFile, sub), 0);
    EXPECT_FALSE(DeleteFileAt(top.Dir(), "link")); // a directory link is no file
    EXPECT_TRUE(fs::exists(outside / "keep.obj"));
    // Removes the link itself and not the directory it points to, so no link to the outside tree
    // is left in tmp.
    RemoveDirectoryW((tmp / "link").c_str());
}

TEST(DeleteFileAtWin, DeletesAFileAndRefusesAReadOnlyOneADirectoryAndOtherNames) {
    TempDir tmp;
    Touch(tmp / "a.obj");
    Touch(tmp / "ro.obj", "kept");
    SetReadOnly(tmp / "ro.obj", true);
    fs::create_directory(tmp / "dir.obj");
    Touch(tmp / "sub/x.obj");
    TSearchRec rec;
    ASSERT_EQ(FindFirst(tmp.dir() + "*.*", faAnyFile, rec), 0);

    // rec has not been moved to this entry: unlike FindFirstAt and SendToRecycleBin, DeleteFileAt
    // takes any plain name in the held directory.
    EXPECT_TRUE(DeleteFileAt(rec.Dir(), "a.obj"));
    EXPECT_FALSE(fs::exists(tmp / "a.obj"));

    EXPECT_FALSE(DeleteFileAt(rec.Dir(), "ro.obj"));
    EXPECT_EQ(ReadAll(tmp / "ro.obj"), "kept");
    // A missing file would pass this check too, as INVALID_FILE_ATTRIBUTES has every bit set; the
    // content read just before rules that out. The refusal must leave the attribute in place.
    EXPECT_NE(GetFileAttributesW((tmp / "ro.obj").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    EXPECT_FALSE(DeleteFileAt(rec.Dir(), "dir.obj"));
    EXPECT_TRUE(fs::is_directory(tmp / "dir.obj"));
    EXPECT_FALSE(DeleteFileAt(rec.Dir(), "missing.obj"));
    // Only a bare name is taken. With either separator the path would reach x.obj inside "sub",
    // and the dots and the empty name stand for no file of this directory.
    for (const char* name : {"sub\\x.obj", "sub/x.obj", "..", ".", ""}) {
        EXPECT_FALSE(DeleteFileAt(rec.Dir(), name)) << name;
    }
    EXPECT_TRUE(fs::exists(tmp / "sub/x.obj"));
    // Null is what Dir() gives after a failed FindFirst.
    EXPECT_FALSE(DeleteFileAt(nullptr, "x.obj"));
}

TEST(DeleteFileAtWin, ANameThatUtf8CannotCarryIsStillDeletedAsTheEntryInHand) {
    TempDir tmp;
    const std::wstring odd = L"a\xD800.obj"; // an unpaired surrogate: valid on NTFS
    const HANDLE file = CreateFileW((tmp.path().wstring() + L"\\" + odd).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this file system takes no such name (error " << GetLastError() << ")";
    }
    CloseHandle(file);
    Touch(tmp / "a\xef\xbf\xbd.obj", "look-alike"); // the name its UTF-8 text stands for
    TSearchRec rec;
    ASSERT_EQ(FindFirst(tmp.dir() + "*.*", faAnyFile, rec), 0);
    bool found = false;
    do {
        // Name reads the same for both files, since the lone surrogate becomes U+FFFD in UTF-8.
        // Only the wide name tells them apart.
        if (rec.WideName() == odd) {
            found = true;
            // Resolved from its text alone, this name would lead to the look-alike. The
            // enumeration stands on the odd entry, and that decides which file goes. A copy is
            // passed, so the match can rest only on the text.
            EXPECT_TRUE(DeleteFileAt(rec.Dir(), std::string(rec.Name)));
        }
    } while (FindNext(rec) == 0);
    // Without this, a listing that never delivered the odd name would skip the deletion unnoticed.
    EXPECT_TRUE(found);
    EXPECT_EQ(GetFileAttributesW((tmp.path().wstring() + L"\\" + odd).c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadAll(tmp / "a\xef\xbf\xbd.obj"), "look-alike");
}

// Under Wine the bin is the Linux user's XDG trash: ProcessTrashData() puts it beside the trees.
TEST(RecycleWin, SendsADirectoryWithItsContentToTheBinAndReportsFailureAsACode) {
    // Has to run before the first request to the bin in this process, because Wine does not look
    // for the bin's place again later.
    ProcessTrashData();
    TempDir tmp;
    // The path of this temporary tree serves as the content, so an "Entries" file that some other
    // test put in the bin is not taken for this one.
    const std::string token = U8(tmp.path());
    Touch(tmp / "CVS/Entries", token);
    Touch(tmp / "other/x");
    TSearchRec rec;
    ASSERT_TRUE(FindEntry(tmp.dir() + "*.*", "CVS", rec));

    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "CVS"), 0);
    EXPECT_FALSE(fs::exists(tmp / "CVS"));
    // Once gone, "CVS" names nothing; and only the entry in hand is ever handed over.
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "CVS"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "other"), ERROR_INVALID_NAME);
    EXPECT_TRUE(fs::exists(tmp / "other/x"));
    // Not ERROR_FILE_NOT_FOUND, although nothing of that name exists: the name is compared with
    // the entry in hand first, and "missing" fails there.
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "missing"), ERROR_INVALID_NAME);
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "..\\x"), ERROR_INVALID_NAME);
    EXPECT_EQ(SendToRecycleBin(nullptr, "CVS"), ERROR_INVALID_NAME);

    // Gone is not enough: a permanent delete would be gone too. The bin must hold it.
    EXPECT_IN_THE_BIN_OR_SKIP("Entries", token);
}

// The plain path must open the listed entry: one put in its place after the listing is not it.
TEST(RecycleWin, AnEntrySwappedAfterItWasListedIsNotHandedOver) {
    ProcessTrashData();
    TempDir tmp;
    Touch(tmp / "CVS/Entries", "listed");
    TSearchRec rec;
    ASSERT_TRUE(FindEntry(tmp.dir() + "*.*", "CVS", rec));
    fs::rename(tmp / "CVS", tmp / "listed");
    Touch(tmp / "CVS/Entries", "put in its place");

    // The same code as for a name that is not in hand: the new directory has the right name but is
    // not the entry that was listed.
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "CVS"), ERROR_INVALID_NAME);
    EXPECT_EQ(ReadAll(tmp / "CVS/Entries"), "put in its place");
    EXPECT_EQ(ReadAll(tmp / "listed/Entries"), "listed");
}

// A plain path of MAX_PATH characters or more is not what the shell is handed.
TEST(RecycleWin, APathTooLongForTheShellIsNotHandedOver) {
    ProcessTrashData();
    TempDir tmp;
    // tmp.dir() ends in a separator, so the full directory path comes to exactly 250 characters:
    // with a 40-character tmp.dir() the name is 210 long. tmp.dir() must be shorter than 250, as
    // the subtraction is unsigned.
    const std::string dir = std::string(250 - tmp.dir().size(), 'l');
    Touch(tmp / (dir + "/CVS/Entries"), "kept");
    Touch(tmp / (dir + "/ok/Entries"), "binned");
    TSearchRec rec;
    ASSERT_TRUE(FindEntry(tmp.dir() + dir + "\\*.*", "CVS", rec)); // 250 + "\CVS": 254
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), "CVS"), 0);
    // MAX_PATH is 260 with the terminating null, so 259 characters are the most that fit and this
    // path is the shortest one refused.
    const std::string name(260 - 251, 'n'); // 250 + "\" + 9: 260
    Touch(tmp / (dir + "/" + name + "/Entries"), "kept");
    // Enumerates afresh, because the record still belongs to the listing made before this
    // directory existed.
    ASSERT_TRUE(FindEntry(tmp.dir() + dir + "\\*.*", name, rec));
    EXPECT_EQ(SendToRecycleBin(rec.Dir(), name), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(ReadAll(tmp / (dir + "/" + name + "/Entries")), "kept");
}

// A request that runs and moves nothing says so only by its abort flag. Wine keeps the bin's
// place from a process's first request, so a process of its own asks once with no bin to reach.
TEST(RecycleWin, ARequestThatMovesNothingIsAFailureNotASuccess) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "a bin that cannot be reached is made here through Wine's XDG trash";
    }
    TempDir tmp;
    Touch(tmp / "CVS/Entries", "x");
    // Tells the child from the parent. With no buffer the call returns the size needed, 2 for the
    // value "1" with its null, and 0 when the variable is not set.
    if (GetEnvironmentVariableW(L"QC_RECYCLE_CHILD", nullptr, 0) != 0) {
        // Comes before the child's only request. The test never creates "missing", so that request
        // finds no bin.
        SetXdgDataHome(UnixPathOf(tmp.path()) + "/missing");
        TSearchRec rec;
        ASSERT_TRUE(FindEntry(tmp.dir() + "*.*", "CVS", rec));
        EXPECT_EQ(SendToRecycleBin(rec.Dir(), "CVS"), ERROR_CANCELLED);
        EXPECT_EQ(ReadAll(tmp / "CVS/Entries"), "x");
        return;
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The path is quoted in case it holds spaces. The filter limits the child to this one test, so
    // its exit code is the result of the branch above.
    std::wstring line =
        std::wstring(L"\"") + self +
        L"\" --gtest_filter=RecycleWin.ARequestThatMovesNothingIsAFailureNotASuccess";
    // The child inherits the environment as it is when CreateProcessW runs, so the variable has to
    // be set before that call.
    SetEnvironmentVariableW(L"QC_RECYCLE_CHILD", L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    // Cleared before the assertion below, which returns on failure. Left set, it would send a
    // repeated run in this process into the child's branch.
    SetEnvironmentVariableW(L"QC_RECYCLE_CHILD", nullptr);
    ASSERT_TRUE(started);
    // Starts as a failure, so a code that was never filled in cannot pass for success.
    DWORD code = 1;
    EXPECT_TRUE(testtree::EndedWithin(process.hProcess, std::chrono::seconds(60), code))
        << "the child still ran after 60 s, and was ended";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);
}

TEST(TrashDirectoriesWin, TheSystemsFoldersAtAVolumeRootAreLeftAlone) {
    const TrashDirectories trash;
    TSearchRec root;
    ASSERT_EQ(FindFirst("C:\\*.*", faAnyFile, root), 0);
    EXPECT_TRUE(trash.IsTrash(root.Dir(), "$Recycle.Bin"));
    // A second spelling of the same name: case does not count.
    EXPECT_TRUE(trash.IsTrash(root.Dir(), "$RECYCLE.BIN"));
    EXPECT_TRUE(trash.IsTrash(root.Dir(), "System Volume Information"));
    EXPECT_FALSE(trash.IsTrash(root.Dir(), "CVS"));
    // The root contains these folders but does not itself lie inside one.
    EXPECT_FALSE(trash.Contains(root.Dir()));

    TempDir tmp;
    TSearchRec proj;
    ASSERT_EQ(FindFirst(tmp.dir() + "*.*", faAnyFile, proj), 0);
    // The same name away from a volume root is an ordinary directory.
    EXPECT_FALSE(trash.IsTrash(proj.Dir(), "$Recycle.Bin"));
    EXPECT_FALSE(trash.Contains(proj.Dir()));
}

TEST(FileUtilsWin, RootDirectoriesHoweverSpeltAndOnlyThem) {
    EXPECT_TRUE(OpenedDirectory("C:\\").IsRoot());
    // Lower case and a ".." that leads back to the root: the directory reached counts, not the
    // text of the path.
    EXPECT_TRUE(OpenedDirectory("c:\\windows\\..").IsRoot());
    EXPECT_TRUE(OpenedDirectory("\\\\?\\C:\\").IsRoot());
    TempDir tmp;
    EXPECT_FALSE(OpenedDirectory(U8(tmp.path())).IsRoot());
    // The same directory as above, now with a trailing separator, which must not make it look like
    // a root.
    EXPECT_FALSE(OpenedDirectory(tmp.dir()).IsRoot());
    EXPECT_TRUE(DirectoryExists(tmp.dir()));
    EXPECT_FALSE(DirectoryExists(tmp.dir() + "missing"));
    EXPECT_EQ(ExtractFilePath(tmp.dir() + "*.*"), tmp.dir());
    EXPECT_EQ(ChangeFileExt("C:\\p\\quarnel-clean.exe", ".ini"), "C:\\p\\quarnel-clean.ini");
}

TEST(AppendFileWin, EachCallAppendsItsBytesWithCrLfLineEndsAndCreatesTheFile) {
    TempDir tmp;
    const std::string path = U8(tmp / "\xc3\xbc.log");
    EXPECT_TRUE(OpenForAppendingOnce(path));
    EXPECT_TRUE(fs::exists(tmp / "\xc3\xbc.log"));
    // The length counts the bytes passed in; the file receives five, as the LF becomes CR LF.
    AppendToFile(path, "one\n", 4);
    AppendToFile(path, "two\n", 4);
    // Five bytes in, seven out: each of the two LFs gains a CR, and the CR already there is kept,
    // which gives CR CR LF at the end.
    AppendToFile(path, "a\nb\r\n", 5); // as text mode: every LF, a CR before one too
    EXPECT_EQ(ReadAll(tmp / "\xc3\xbc.log"), "one\r\ntwo\r\na\r\nb\r\r\n");
    // The file is created when absent, its directory is not.
    EXPECT_FALSE(OpenForAppendingOnce(U8(tmp / "missing/x.log")));
}

TEST(DateTimeWin, LocalTimeWithMilliseconds) {
    _putenv_s("TZ", "UTC0");
    // The C runtime takes up a changed TZ through this call, so it follows each _putenv_s.
    _tzset();
    // 1350341300 seconds and 7 milliseconds; the 7 has to come out padded as ".007".
    const TDateTime t{std::chrono::milliseconds(1350341300007LL)};
    EXPECT_EQ(FormatDateTime(t), "2012-10-15 22:48:20.007");
    // In TZ the offset is what must be added to local time to get UTC, so -1 lies one hour ahead:
    // 22:48 becomes 23:48. No daylight zone is named, so no summer hour is added in October.
    _putenv_s("TZ", "CET-1");
    _tzset();
    EXPECT_EQ(FormatDateTime(t), "2012-10-15 23:48:20.007");
    // TZ applies to the whole process, so the tests that follow are left with UTC and not with the
    // shifted zone.
    _putenv_s("TZ", "UTC0");
    _tzset();
}
