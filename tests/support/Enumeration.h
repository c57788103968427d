#pragma once

// For tests of the platform layer's directory enumeration (FindFirst/FindNext), on Linux and on
// Windows alike; the test program links qc_platform.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FindFile.h"

namespace testtree {

// Every entry an enumeration of `mask` delivers, by name, with its Attr; an entry delivered twice,
// or a name not followed by a NUL where it is delivered, fails the current test. The enumeration
// ends at the first entry delivered twice: one that starts over would never end.
inline std::map<std::string, int> enumerate(const std::string& mask) {
    std::map<std::string, int> seen;
    TSearchRec rec;
    if (FindFirst(mask, faAnyFile, rec) == 0) {
        do {
            const std::string name(rec.Name);
            EXPECT_EQ(rec.Name.data()[rec.Name.size()], '\0') << "not NUL-ended: " << name;
            if (seen.count(name)) {
                ADD_FAILURE() << "delivered twice: " << name;
                break;
            }
            seen[name] = rec.Attr;
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    return seen;
}

// The names of a directory of `count` entries for an enumeration over several listing calls:
// names of every length from 1 to 255 bytes, the longest a name can be, in turn, so that entries
// of every size meet each end of a listing's buffer. Each begins with its number.
inline std::vector<std::string> manyEntryNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i) + "-";
        name.resize(std::max<std::size_t>(name.size(), 1 + (i * 37) % 255), 'n');
        names.push_back(name);
    }
    return names;
}

} // namespace testtree
