// The rule that picks the INI file read at start, from what the platform answers: one rule for
// both platforms.
#include <gtest/gtest.h>

#include "IniReadRule.h"

TEST(IniReadRule, OnlyAReadOnlyFolderOfTheUsersLendsItsFileAndOnlyUntilTheFirstStore) {
    struct Row {
        const char* what;
        IniReadFacts facts; // stored is beside, installed, stored exists, beside is a file
        IniToRead read;
    };
    using enum IniToRead;
    const Row rows[] = {
        {"a portable copy, its file beside it", {true, false, true, true}, Stored},
        {"a portable copy on its first start", {true, false, false, false}, Stored},
        {"a read-only folder with the user's file", {false, false, false, true}, BesideExe},
        {"the same after the first store", {false, false, true, true}, Stored},
        {"a read-only folder, no file beside", {false, false, false, false}, Stored},
        {"a read-only folder, a folder or link beside", {false, false, false, false}, Stored},
        {"an installed program with a file beside it", {false, true, false, true}, Stored},
        {"an installed program that stored", {false, true, true, true}, Stored},
        {"something of the stored file's name, no file", {false, false, true, false}, Stored},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ChooseIniToRead(row.facts), row.read) << row.what;
    }
}
