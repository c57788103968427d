#pragma once

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "TempTree.h"

namespace testtree {

// Copies the built program (QC_EXE_PATH, which the test program defines) to `exe`, executable,
// so that it runs with a folder of the test's own beside it. Call it under
// ASSERT_NO_FATAL_FAILURE.
inline void CopyProgram(const std::string& exe) {
    touch(exe, readFile(QC_EXE_PATH));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
}

} // namespace testtree
