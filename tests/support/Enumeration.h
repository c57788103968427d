#pragma once

// For tests of the platform layer's directory enumeration (FindFirst/FindNext), on Linux and on
// Windows alike; the test program links qc_platform.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "FindFile.h"

namespace testtree {

// Every entry an enumeration of `mask` delivers, by name, with its Attr; an entry delivered twice,
// or a name not followed by a NUL where it is delivered, fails the current test.
inline std::map<std::string, int> enumerate(const std::string& mask) {
    std::map<std::string, int> seen;
    TSearchRec rec;
    if (FindFirst(mask, faAnyFile, rec) == 0) {
        do {
            const std::string name(rec.Name);
            EXPECT_EQ(rec.Name.data()[rec.Name.size()], '\0') << "not NUL-ended: " << name;
            EXPECT_FALSE(seen.count(name)) << "delivered twice: " << name;
            seen[name] = rec.Attr;
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    return seen;
}

} // namespace testtree
