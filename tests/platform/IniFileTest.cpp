// The settings file on real files. The tests of links, permission bits, FIFOs, a full disk and a
// killed store need POSIX; the others run on Windows too.
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <io.h> // chmod
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildExit.h"
#include "FileReplaceTesting.h"
#ifndef _WIN32
#include "FileSizeLimit.h"
#endif
#include "IniFile.h"
#include "TempTree.h"
#include "WatchedSteps.h"

using namespace testtree;
using namespace std::string_literals;

TEST(ParseIniInteger, Grammar) {
    const std::pair<std::string, std::optional<int32_t>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"+42", 42},
        {"-42", -42},
        {"  42", 42},
        {"\t 42", 42},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967295", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"00000000000000000000001", 1},
        {"0x190", 400},
        {"0X190", 400},
        {"$190", 400},
        {"$abCD", 0xABCD},
        {"  $10", 16},
        {"0x7FFFFFFF", INT32_MAX},
        {"0x80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"0x000000001", std::nullopt}, // nine digits
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"0x1g", std::nullopt},
        {"$-5", std::nullopt},
        {"0x+5", std::nullopt},
        {"x10", std::nullopt},
        // A sign before the prefix applies to the pattern.
        {"+0x10", 16},
        {"-$10", -16},
        {"-0xFFFFFFFF", 1},
        {"-0x80000000", INT32_MIN},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--5", std::nullopt},
        {"- 5", std::nullopt},
        {"4 2", std::nullopt},
        {"42 ", std::nullopt},
        {"42\t", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"\xef\xbc\x91", std::nullopt}, // a full-width digit
        {"4\0"s
         "2",
         std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseIniInteger(text), expected) << '"' << text << '"';
    }
}

TEST(TIniFile, ReadsNumbersAndFlagsThroughTheFile) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    touch(ini, "[s]\r\nhex=$190\r\nneg=-7\r\nbig=4294967295\r\nempty=\r\nword=yes\r\ntwo=2\r\n"
               "minus=-1\r\nzero=0\r\nspaced=  12\r\n");
    const TIniFile f(ini);
    EXPECT_EQ(f.ReadInteger("s", "hex", 5), 400);
    EXPECT_EQ(f.ReadInteger("s", "neg", 5), -7);
    EXPECT_EQ(f.ReadInteger("s", "big", 5), 5);
    EXPECT_EQ(f.ReadInteger("s", "empty", 5), 5);
    EXPECT_EQ(f.ReadInteger("s", "word", 5), 5);
    EXPECT_EQ(f.ReadInteger("s", "spaced", 5), 12);
    EXPECT_EQ(f.ReadInteger("s", "missing", 5), 5);
    EXPECT_EQ(f.ReadInteger("missing", "hex", 5), 5);

    const std::tuple<const char*, bool, bool> flags[] = {
        {"two", false, true},    {"minus", false, true},  {"zero", true, false},
        {"empty", false, false}, {"word", false, false},  {"empty", true, true},
        {"word", true, true},    {"missing", true, true}, {"missing", false, false},
    };
    for (const auto& [key, def, expected] : flags) {
        EXPECT_EQ(f.ReadBool("s", key, def), expected) << key << " default " << def;
    }
}

TEST(TIniFile, TextsComeBackAsStoredAndCutAt2047Bytes) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    const std::string longText(3000, 'x');
    const std::string exact(2047, 'y');
    touch(ini, "[s]\nblanks=  a b  \nquoted=\"q\"\nequals=a=b\nbytes=\xff\x01\r\n"
               "long=" +
                   longText + "\nexact=" + exact + "\r\nempty=\n");
    const TIniFile f(ini);
    EXPECT_EQ(f.ReadString("s", "blanks", "d"), "  a b  ");
    EXPECT_EQ(f.ReadString("s", "quoted", "d"), "\"q\"");
    EXPECT_EQ(f.ReadString("s", "equals", "d"), "a=b");
    EXPECT_EQ(f.ReadString("s", "bytes", "d"), "\xff\x01");
    EXPECT_EQ(f.ReadString("s", "long", "d"), longText.substr(0, 2047));
    EXPECT_EQ(f.ReadString("s", "exact", "d"), exact);
    EXPECT_EQ(f.ReadString("s", "empty", "d"), "");
    EXPECT_EQ(f.ReadString("s", "missing", "d"), "d");
}

TEST(TIniFile, StoresGoOutTogetherAsTheyWouldOneByOne) {
    using Stores = std::vector<std::tuple<std::string, std::string, std::string>>;
    struct Case {
        const char* what;
        std::string before;
        Stores stores;
        std::string after;
    };
    const Case cases[] = {
        {"keys and sections in the order stored",
         "[s]\r\nz=0\r\n; tail\r\n",
         {{"s", "a", "1"}, {"t", "x", "1"}, {"s", "b", "2"}, {"S", "A", "3"}, {"u", "y", ""}},
         "[s]\r\nz=0\r\na=3\r\nb=2\r\n; tail\r\n[t]\r\nx=1\r\n[u]\r\ny=\r\n"},
        {"replaced and added on an unterminated last line",
         "[s]\r\nk=old",
         {{"s", "n", "1"}, {"s", "k", "v"}, {"t", "m", "2"}},
         "[s]\r\nk=v\r\nn=1\r\n[t]\r\nm=2\r\n"},
        {"an empty value at the very end",
         "[s]\nk=",
         {{"s", "k", ""}, {"s", "n", "1"}},
         "[s]\nk=\r\nn=1\r\n"},
        {"a file cut between CR and LF",
         "[s]\r\nk=old\r",
         {{"s", "k", "v"}, {"s", "n", "1"}},
         "[s]\r\nk=v\r\nn=1\r\n"},
        {"an unterminated header",
         "[s]",
         {{"t", "b", "2"}, {"s", "a", "1"}},
         "[s]\r\na=1\r\n[t]\r\nb=2\r\n"},
        {"three sections, each changed",
         "\xEF\xBB\xBF[a]\nx=1\n\n[b]\ny=1\n[c]\n",
         {{"c", "z", "3"}, {"a", "x", "2"}, {"b", "w", "4"}, {"b", "y", "5"}},
         "\xEF\xBB\xBF[a]\nx=2\n\n[b]\ny=5\nw=4\r\n[c]\nz=3\r\n"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string together = tmp / "together.ini";
        const std::string oneByOne = tmp / "one-by-one.ini";
        touch(together, c.before);
        touch(oneByOne, c.before);
        TIniFile f(together);
        for (const auto& [section, key, value] : c.stores) {
            f.WriteString(section, key, value);
            TIniFile single(oneByOne);
            single.WriteString(section, key, value);
            single.UpdateFile();
        }
        f.UpdateFile();
        EXPECT_EQ(readFile(together), c.after) << c.what;
        EXPECT_EQ(readFile(oneByOne), c.after) << c.what;
    }
}

TEST(TIniFile, StoresWaitForUpdateFileOrTheRelease) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    touch(ini, "[s]\r\nk=old\r\n");
    {
        TIniFile f(ini);
        EXPECT_EQ(f.ReadString("s", "k", "d"), "old");
        f.WriteString("s", "k", "v");
        f.WriteString("S", "K", std::string(3000, 'w'));
        f.WriteInteger("t", "n", 5);
        EXPECT_EQ(readFile(ini), "[s]\r\nk=old\r\n");
        EXPECT_EQ(f.ReadString("s", "k", "d"), std::string(2047, 'w'));
        EXPECT_EQ(f.ReadInteger("T", "N", 0), 5);
    }
    EXPECT_EQ(readFile(ini), "[s]\r\nk=" + std::string(3000, 'w') + "\r\n[t]\r\nn=5\r\n");

    // A release that cannot write the file reports nothing and leaves it as it was.
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
    EXPECT_NO_THROW({
        TIniFile f(ini);
        f.WriteString("s", "k", "lost");
    });
    EXPECT_EQ(TIniFile(ini).ReadInteger("t", "n", 0), 5);
    EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"a.ini"});
}

TEST(TIniFile, WritesNumbersAndFlagsInTheirForms) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    TIniFile f(ini);
    f.WriteInteger("s", "a", 0);
    f.WriteInteger("s", "b", -5);
    f.WriteInteger("s", "c", INT32_MIN);
    f.WriteInteger("s", "d", INT32_MAX);
    f.WriteBool("s", "e", true);
    f.WriteBool("s", "f", false);
    f.WriteString("s", "g", "");
    f.WriteString("s", "h", "  x  ");
    f.UpdateFile();
    EXPECT_EQ(readFile(ini), "[s]\r\na=0\r\nb=-5\r\nc=-2147483648\r\nd=2147483647\r\ne=1\r\nf=0\r\n"
                             "g=\r\nh=  x  \r\n");
    EXPECT_EQ(f.ReadInteger("s", "c", 0), INT32_MIN);
    EXPECT_EQ(f.ReadString("s", "h", "d"), "  x  ");
}

TEST(TIniFile, RefusesALineBreakInAValueAndNamesTheFormatCannotCarry) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    touch(ini, "[s]\r\nk=old\r\n");
    TIniFile f(ini);
    for (const char* value : {"a\nb", "a\r\n[s]\r\nk=injected", "a\r"}) {
        EXPECT_THROW(f.WriteString("s", "k", value), IniFileError);
    }
    for (const auto& [section, key] :
         std::initializer_list<std::pair<const char*, const char*>>{{"", "k"},
                                                                    {"s", ""},
                                                                    {"a]b", "k"},
                                                                    {" s", "k"},
                                                                    {"s", "k "},
                                                                    {"s", "a=b"},
                                                                    {"s", "[k"},
                                                                    {"s", ";k"},
                                                                    {"s\n", "k"}}) {
        EXPECT_THROW(f.WriteString(section, key, "v"), std::invalid_argument)
            << section << "/" << key;
    }
    EXPECT_EQ(readFile(ini), "[s]\r\nk=old\r\n");
}

TEST(TIniFile, KeepsWhatAnotherProgramChangedBeforeTheStoresGoOut) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    TIniFile f(ini);
    f.WriteInteger("s", "a", 1);
    f.UpdateFile();
    EXPECT_EQ(f.ReadInteger("s", "a", 0), 1);
    f.WriteInteger("s", "a", 3);
    touch(ini, readFile(ini) + "; added by hand\r\n[t]\r\nb=2\r\n");
    f.UpdateFile();
    EXPECT_EQ(readFile(ini), "[s]\r\na=3\r\n; added by hand\r\n[t]\r\nb=2\r\n");
    EXPECT_EQ(f.ReadInteger("t", "b", 0), 2); // the file is read again after the stores
}

namespace {

// Runs `body` once with unnamed temporary files (where the file system offers them) and once
// with named ones, as on a file system that has no unnamed files.
template <typename Body> void withEachKindOfTemporaryFile(Body body) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
        file_replace_testing::UseNamedTemporaryFiles(named);
        body(named);
    }
    file_replace_testing::UseNamedTemporaryFiles(false);
}

} // namespace

namespace {

using file_replace_testing::Step;

// The one safe order: the content on disk before it takes the target's name, and the new name
// itself made durable after the rename.
#ifdef _WIN32
const std::vector<Step> kDurableStore = {Step::FlushFile, Step::RenameWrittenThrough};
#else
const std::vector<Step> kDurableStore = {Step::FlushFile, Step::Rename, Step::FlushDirectory};
#endif

} // namespace

TEST(TIniFile, AStoreFlushesItsFileThenRenamesItThenMakesTheRenameDurable) {
    withEachKindOfTemporaryFile([](bool) {
        TempDir tmp;
        const std::string ini = tmp / "a.ini";
        WatchedSteps steps;
        TIniFile f(ini);
        f.WriteInteger("s", "k", 1);
        f.UpdateFile(); // a new file
        EXPECT_EQ(steps.taken, kDurableStore);
        steps.taken.clear();
        f.WriteInteger("s", "k", 2);
        f.UpdateFile(); // one replaced
        EXPECT_EQ(steps.taken, kDurableStore);
        EXPECT_EQ(readFile(ini), "[s]\r\nk=2\r\n");
    });
}

TEST(TIniFile, AFailedFlushOrRenameFailsTheStoreAndLeavesTheFileAsItWas) {
    const std::string old = "[s]\r\nk=old\r\n";
    // The last step, the directory's flush, comes after the new content is in place.
    for (auto failed = kDurableStore.begin(); failed + 1 != kDurableStore.end(); ++failed) {
        SCOPED_TRACE("failing step " + std::to_string(static_cast<int>(*failed)));
        withEachKindOfTemporaryFile([&](bool) {
            TempDir tmp;
            touch(tmp / "a.ini", old);
            const WatchedSteps steps({*failed});
            TIniFile f(tmp / "a.ini");
            f.WriteString("s", "k", "new");
            EXPECT_THROW(f.UpdateFile(), IniFileError);
            EXPECT_EQ(readFile(tmp / "a.ini"), old);
            EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"a.ini"});
            EXPECT_EQ(steps.taken, std::vector<Step>(kDurableStore.begin(), failed + 1))
                << "nothing after the failed step";
        });
    }
}

// POSIX alone has what the following tests need.
#ifndef _WIN32

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

TEST(TIniFile, ReadsGiveTheDefaultWhereThereIsNoReadableFile) {
    TempDir tmp;
    mkdirp(tmp / "dir.ini");
    touch(tmp / "file", "x");
    ASSERT_EQ(mkfifo((tmp / "fifo.ini").c_str(), 0644), 0);
    for (const std::string& path :
         {tmp / "missing.ini", tmp / "dir.ini", tmp / "file/under.ini", tmp / "fifo.ini", ""s}) {
        const TIniFile f(path); // a FIFO must not make the read wait
        EXPECT_EQ(f.ReadString("s", "k", "d"), "d") << path;
        EXPECT_EQ(f.ReadInteger("s", "k", 9), 9) << path;
    }
    EXPECT_FALSE(exists(tmp / "missing.ini")); // neither making nor reading creates the file
}

TEST(TIniFile, AStoreThatCannotBeMadeThrowsAndLeavesTheFileAsItWas) {
    TempDir tmp;
    const std::string old = "[s]\r\nk=old\r\nother=1\r\n";
    mkdirp(tmp / "dir.ini");
    touch(tmp / "regular", "r");
    touch(tmp / "ro/a.ini", old);
    ASSERT_EQ(chmod((tmp / "ro/a.ini").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo((tmp / "fifo.ini").c_str(), 0644), 0);
    symlink("loop2.ini", tmp / "loop1.ini");
    symlink("loop1.ini", tmp / "loop2.ini");

    for (const std::string& path : {tmp / "dir.ini", tmp / "regular/a.ini", tmp / "missing/a.ini",
                                    tmp / "ro/a.ini", tmp / "fifo.ini", tmp / "loop1.ini"}) {
        TIniFile f(path);
        f.WriteString("s", "k", "new");
        EXPECT_THROW(f.UpdateFile(), IniFileError) << path;
    }
    EXPECT_EQ(readFile(tmp / "ro/a.ini"), old);
    EXPECT_EQ(modeOf(tmp / "ro/a.ini"), 0444u);
    EXPECT_EQ(listDir(tmp / "ro"), std::vector<std::string>{"a.ini"});
    EXPECT_EQ(listDir(tmp / "dir.ini"), std::vector<std::string>{});
    EXPECT_EQ(readFile(tmp / "regular"), "r");
}

TEST(TIniFile, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    TempDir tmp;
    const std::string ini = tmp / "a.ini";
    const std::string old = "[s]\r\nk=old\r\n";
    touch(ini, old);
    TIniFile f(ini);
    {
        FileSizeLimit limit(old.size() + 4);
        f.WriteString("s", "k", "1234567");
        EXPECT_NO_THROW(f.UpdateFile()); // just fits
        f.WriteString("s", "k", "12345678");
        EXPECT_THROW(f.UpdateFile(), IniFileError);
    }
    EXPECT_EQ(readFile(ini), "[s]\r\nk=1234567\r\n");
    EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"a.ini"});
}

TEST(TIniFile, KeepsPermissionBits) {
    for (const mode_t mode : {0600u, 0640u, 0604u, 0666u, 0660u}) {
        TempDir tmp;
        const std::string ini = tmp / "a.ini";
        touch(ini, "[s]\r\nk=1\r\n");
        ASSERT_EQ(chmod(ini.c_str(), mode), 0);
        TIniFile f(ini);
        f.WriteInteger("s", "k", 2);
        f.UpdateFile();
        EXPECT_EQ(modeOf(ini), mode);
        EXPECT_EQ(f.ReadInteger("s", "k", 0), 2);
    }
}

TEST(TIniFile, ANewFileTakesTheUmask) {
    TempDir tmp;
    const mode_t saved = umask(027);
    TIniFile f(tmp / "a.ini");
    f.WriteBool("s", "k", true);
    f.UpdateFile();
    umask(saved);
    EXPECT_EQ(modeOf(tmp / "a.ini"), 0640u);
}

TEST(TIniFile, AStoreThroughASymbolicLinkReplacesItsTarget) {
    TempDir tmp;
    touch(tmp / "real/settings.ini", "[s]\r\nk=1\r\n");
    ASSERT_EQ(chmod((tmp / "real/settings.ini").c_str(), 0640), 0);
    mkdirp(tmp / "app");
    symlink("../real/settings.ini", tmp / "app/hop.ini");
    symlink("hop.ini", tmp / "app/a.ini"); // a chain of two, both relative
    symlink("../real/new.ini", tmp / "app/dangling.ini");

    TIniFile f(tmp / "app/a.ini");
    f.WriteInteger("s", "k", 2);
    f.UpdateFile();
    EXPECT_TRUE(isLink(tmp / "app/a.ini"));
    EXPECT_TRUE(isLink(tmp / "app/hop.ini"));
    EXPECT_EQ(readFile(tmp / "real/settings.ini"), "[s]\r\nk=2\r\n");
    EXPECT_EQ(modeOf(tmp / "real/settings.ini"), 0640u);
    EXPECT_EQ(f.ReadInteger("s", "k", 0), 2);

    TIniFile dangling(tmp / "app/dangling.ini");
    dangling.WriteInteger("s", "k", 3);
    dangling.UpdateFile();
    EXPECT_TRUE(isLink(tmp / "app/dangling.ini"));
    EXPECT_EQ(readFile(tmp / "real/new.ini"), "[s]\r\nk=3\r\n");

    EXPECT_EQ(listDir(tmp / "app"), (std::vector<std::string>{"a.ini", "dangling.ini", "hop.ini"}));
    EXPECT_EQ(listDir(tmp / "real"), (std::vector<std::string>{"new.ini", "settings.ini"}));
}

namespace {

// Kills a child process in the middle of its stores into `dir`/a.ini until one leaves a
// temporary file with content behind, and moves that file to `dir`/../`as`: a real leftover of
// a killed store, with whatever the store put on it; `dir` is gone afterwards. Uses named
// temporary files, which are there for most of a store, and then goes back to `named`.
void makeLeftoverOfAKilledStore(const std::string& dir, const std::string& as, bool named) {
    mkdirp(dir);
    file_replace_testing::UseNamedTemporaryFiles(true);
    const std::string ini = dir + "/a.ini";
    touch(ini, "[s]\r\nn=0\r\n");
    for (int round = 0; round < 1000; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 1;; ++n) {
                TIniFile f(ini);
                f.WriteString("s", "pad", std::string(64 * 1024, 'p'));
                f.WriteInteger("s", "n", n);
                f.UpdateFile();
            }
        }
        usleep(static_cast<useconds_t>(2000 + round % 7 * 500));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        for (const std::string& name : listDir(dir)) {
            if (name != "a.ini" && !readFile(dir + "/" + name).empty()) {
                ASSERT_EQ(rename((dir + "/" + name).c_str(), (dir + "/../" + as).c_str()), 0);
                for (const std::string& rest : listDir(dir)) {
                    ASSERT_EQ(unlink((dir + "/" + rest).c_str()), 0);
                }
                ASSERT_EQ(rmdir(dir.c_str()), 0);
                file_replace_testing::UseNamedTemporaryFiles(named);
                return;
            }
        }
    }
    FAIL() << "no kill left a temporary file behind";
}

} // namespace

TEST(TIniFile, AStoreRemovesOnlyTheTemporaryFilesItCanProveItsOwn) {
    withEachKindOfTemporaryFile([](bool named) {
        TempDir tmp;
        const std::string ini = tmp / "a.ini";
        touch(ini, "[s]\r\nk=1\r\n");
        // Real leftovers, made beside the directory on the same file system and moved in.
        makeLeftoverOfAKilledStore(tmp / "gen1", ".a.ini.123-0.tmp", named);
        makeLeftoverOfAKilledStore(tmp / "gen2", ".a.ini.4294967295-99.tmp", named);
        std::vector<std::string> kept;
        if (geteuid() == 0) {
            makeLeftoverOfAKilledStore(tmp / "gen3", ".a.ini.5-5.tmp", named);
            ASSERT_EQ(chown((tmp / ".a.ini.5-5.tmp").c_str(), 4242, 4242), 0);
            kept.push_back(".a.ini.5-5.tmp"); // a leftover of another user's
        }
        // The right name and a leftover's content, but not written by a store.
        touch(tmp / ".a.ini.6-6.tmp", readFile(tmp / ".a.ini.123-0.tmp"));
        kept.push_back(".a.ini.6-6.tmp");
        const std::vector<std::string> others = {
            ".a.ini.1-x.tmp",
            ".a.ini.12.tmp",
            ".a.ini.-1.tmp",
            ".b.ini.1-0.tmp",
            "a.ini.1-0.tmp",
            ".a.ini.1-0.tmp.bak",
            ".a.ini.1-0.TMP",
            ".a.ini.x.1-0.tmp",
            ".a.ini.2-2.tmp", // held by a live writer
            ".a.ini.3-3.tmp", // a directory
            ".a.ini.4-4.tmp", // a link to a file elsewhere
            ".a.ini.7-7.tmp", // held open by another process
            ".a.ini.8-8.tmp", // the right name, other content
            "sub",
        };
        for (const std::string& name : others) {
            if (name == ".a.ini.3-3.tmp") {
                mkdirp(tmp / name);
            } else if (name == ".a.ini.4-4.tmp") {
                symlink("sub/target", tmp / name);
            } else if (name != "sub") {
                touch(tmp / name, "x");
            }
        }
        kept.insert(kept.end(), others.begin(), others.end());
        touch(tmp / "sub/target", "t");
        touch(tmp / "sub/.a.ini.5-5.tmp", "another directory's");

        // A live writer holds the lock on its file while it writes.
        const int live = open((tmp / ".a.ini.2-2.tmp").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(live, 0);
        ASSERT_EQ(flock(live, LOCK_EX), 0);
        // Another program holds a file open, without a lock.
        int release[2];
        ASSERT_EQ(pipe(release), 0);
        const int held = open((tmp / ".a.ini.7-7.tmp").c_str(), O_RDWR);
        ASSERT_GE(held, 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            close(release[1]);
            char byte;
            _exit(read(release[0], &byte, 1) >= 0 ? 0 : 1);
        }
        close(held);

        TIniFile f(ini);
        f.WriteInteger("s", "k", 2);
        f.UpdateFile();
        close(live);
        close(release[1]);
        int status = 0;
        ASSERT_TRUE(EndedWithin(holder, std::chrono::seconds(60), status))
            << "the holder still ran after 60 s, and was ended";
        EXPECT_EQ(status, 0);
        close(release[0]);

        kept.push_back("a.ini");
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(listDir(tmp.path()), kept);
        EXPECT_EQ(listDir(tmp / "sub"), (std::vector<std::string>{".a.ini.5-5.tmp", "target"}));
        EXPECT_EQ(readFile(ini), "[s]\r\nk=2\r\n");
    });
}

TEST(TIniFile, AKillDuringAStoreLeavesTheFileWholeAndTheNextStoreCleansUp) {
    constexpr int kRounds = 150;
    constexpr std::size_t kPad = 64 * 1024;
    withEachKindOfTemporaryFile([](bool named) {
        TempDir tmp;
        const std::string ini = tmp / "a.ini";
        touch(ini, "[s]\r\nn=0\r\npad=" + std::string(kPad, 'a') + "\r\n");
        std::srand(12345);
        int leftBehind = 0;
        int unprovable = 0;
        for (int round = 0; round < kRounds; ++round) {
            int started[2];
            ASSERT_EQ(pipe(started), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(started[0]);
                for (int n = 1;; ++n) {
                    TIniFile f(ini);
                    f.WriteInteger("s", "n", n);
                    f.WriteString("s", "pad", std::string(kPad, static_cast<char>('a' + n % 26)));
                    f.UpdateFile();
                    if (n == 1) {
                        (void)!write(started[1], "s", 1);
                    }
                }
            }
            // The delay counts from the child's first store, so that it falls among the others.
            close(started[1]);
            char byte = 0;
            ASSERT_EQ(read(started[0], &byte, 1), 1);
            close(started[0]);
            usleep(static_cast<useconds_t>(std::rand() % 10000));
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);

            // The file is one that a store wrote, whole.
            const TIniFile after(ini);
            const int32_t n = after.ReadInteger("s", "n", -1);
            ASSERT_GE(n, 0) << "round " << round;
            ASSERT_EQ(readFile(ini),
                      "[s]\r\nn=" + std::to_string(n) +
                          "\r\npad=" + std::string(kPad, static_cast<char>('a' + n % 26)) + "\r\n")
                << "round " << round;

            leftBehind += listDir(tmp.path()).size() > 1 ? 1 : 0;
            TIniFile next(ini);
            next.WriteInteger("s", "n", n);
            next.UpdateFile();
            for (const std::string& name : listDir(tmp.path())) {
                if (name == "a.ini") {
                    continue;
                }
                // Only a kill between a named file's creation and its mark, before a byte went
                // in, leaves a file that no store can prove its own; such a file stays.
                ASSERT_TRUE(named) << "round " << round << ": " << name;
                ASSERT_EQ(readFile(tmp / name), "") << "round " << round << ": " << name;
                ++unprovable;
                ASSERT_EQ(unlink((tmp / name).c_str()), 0);
            }
        }
        // A named file is there for most of a store, so some kills must have left one; an
        // unnamed one only between its naming and the rename.
        if (named) {
            EXPECT_GT(leftBehind, 0) << "no kill struck while a temporary file existed";
        }
        std::printf("kills that left a temporary file behind: %d of %d, of them unmarked: %d\n",
                    leftBehind, kRounds, unprovable);
    });
}

#endif // !_WIN32
