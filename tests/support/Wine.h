#pragma once

#include <gtest/gtest.h>

namespace testtree {

// True when this process is a Windows program running under Wine (ntdll exports
// wine_get_version there); false on Linux and on Windows itself.
bool UnderWine();

} // namespace testtree

// Skips the current test, visibly and with the reason, where Wine cannot show what it needs
// (junctions, Windows links, FileDispositionInfoEx, ...).
#define QC_SKIP_UNDER_WINE(reason)                                                                 \
    do {                                                                                           \
        if (testtree::UnderWine()) {                                                               \
            GTEST_SKIP() << "Wine cannot show this: " << (reason);                                 \
        }                                                                                          \
    } while (false)
