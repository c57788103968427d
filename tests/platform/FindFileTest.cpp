#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "Enumeration.h"
#include "FindFile.h"
#include "FindFileTesting.h"
#include "TempTree.h"

using namespace testtree;

// Without entry types (as some file systems list) the enumeration asks each entry itself.
class FindFileTypes : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { find_file_testing::ReportNoEntryTypes(GetParam()); }
    void TearDown() override { find_file_testing::ReportNoEntryTypes(false); }
};

INSTANTIATE_TEST_SUITE_P(Listed, FindFileTypes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithoutEntryTypes" : "WithEntryTypes";
                         });

TEST_P(FindFileTypes, DeliversEveryEntryWithOnlyRealDirectoriesMarked) {
    TempDir tmp;
    TempDir outside;
    touch(tmp / "a.obj");
    touch(tmp / "noext");
    touch(tmp / ".hidden");
    mkdirp(tmp / "sub");
    symlink(outside.path(), tmp / "linkdir");
    symlink(tmp / "missing", tmp / "dangling");
    touch(tmp / "bad\xff\xfe.obj");

    const auto seen = enumerate(tmp / "*.*");
    const std::map<std::string, int> expected = {
        {".", faDirectory}, {"..", faDirectory}, {"a.obj", 0},
        {"noext", 0},       {".hidden", 0},      {"sub", faDirectory},
        {"linkdir", 0},     {"dangling", 0},     {"bad\xff\xfe.obj", 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST(FindFile, ADirectoryOfManyListingsIsDeliveredWholeAndOnce) {
    TempDir tmp;
    const auto names = manyEntryNames(3000); // about 400 KiB of records: a dozen listings
    ASSERT_TRUE(std::any_of(names.begin(), names.end(), [](auto& n) { return n.size() == 255; }));
    for (const std::string& name : names) {
        touch(tmp / name);
    }
    const auto seen = enumerate(tmp / "*.*");
    EXPECT_EQ(seen.size(), names.size() + 2);
    for (const std::string& name : names) {
        EXPECT_EQ(seen.count(name), 1u) << name.size() << " bytes: " << name.substr(0, 8);
    }
}

TEST(FindFile, MissingDirectoryOrFileInPlaceOfItStartsNothing) {
    TempDir tmp;
    touch(tmp / "file");
    TSearchRec rec;
    EXPECT_NE(FindFirst(tmp / "missing/*.*", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Fd(), -1);
    EXPECT_NE(FindFirst(tmp / "file/*.*", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Fd(), -1);
    FindClose(rec); // harmless on a record with nothing open
}

TEST(FindFile, OtherFilePartsSelectByPattern) {
    TempDir tmp;
    touch(tmp / "a.obj");
    touch(tmp / "b.txt");
    const auto seen = enumerate(tmp / "*.obj");
    EXPECT_EQ(seen, (std::map<std::string, int>{{"a.obj", 0}}));
    EXPECT_TRUE(enumerate(tmp / "*.none").empty());
}

TEST(FindFile, AtFormOpensOnlyARealSubdirectoryOfTheDescriptor) {
    TempDir tmp;
    TempDir outside;
    touch(outside / "x.obj");
    touch(tmp / "sub/a.obj");
    touch(tmp / "file");
    symlink(outside.path(), tmp / "link");
    TSearchRec top;
    ASSERT_EQ(FindFirst(tmp / "*.*", faAnyFile, top), 0);

    // Named through a mask that points elsewhere: only its file part counts.
    TSearchRec sub;
    ASSERT_EQ(FindFirstAt(top.Fd(), "sub", outside / "*.obj", faAnyFile, sub), 0);
    std::vector<std::string> names;
    do {
        names.emplace_back(sub.Name);
    } while (FindNext(sub) == 0);
    EXPECT_EQ(names, std::vector<std::string>{"a.obj"});

    for (const char* name : {"link", "file", "missing"}) {
        TSearchRec rec;
        EXPECT_NE(FindFirstAt(top.Fd(), name, tmp / "*.*", faAnyFile, rec), 0) << name;
        EXPECT_EQ(rec.Fd(), -1) << name;
    }
}
