// The confinement of the deleting tests where Landlock is missing: a seccomp filter answers its
// calls with ENOSYS, as a kernel without it does. Such a process refuses to run a deleting test,
// unless a read-only mount namespace holds it.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ChildExit.h"
#include "Confine.h"
#include "TempTree.h"

using namespace testtree;

namespace {

// Makes Landlock unavailable to this process and what it starts; false when the filter could not
// be set.
bool WithoutLandlock() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_create_ruleset, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_add_rule, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_restrict_self, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
           syscall(SYS_landlock_create_ruleset, nullptr, 0, 1 /* the version */) < 0 &&
           errno == ENOSYS;
}

// The exit codes of the children below.
constexpr int kRefused = 0;
constexpr int kWentOn = 1;
constexpr int kNoFilter = 3;

} // namespace

TEST(Confine, WithoutLandlockOrAReadOnlyMountNamespaceADeletingTestRefusesToRun) {
    const TempDir tmp;
    touch(tmp / "kept.obj");
    if (WritableMountOutside(ProcessRoot()).empty()) {
        GTEST_SKIP() << "this process runs in a read-only mount namespace already: the test "
                        "below shows that it confines";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!WithoutLandlock()) {
            ExitChild(kNoFilter);
        }
        try {
            SandboxIn(tmp.path() + "/sub");
        } catch (const std::runtime_error&) {
            ExitChild(kRefused);
        }
        ExitChild(kWentOn); // where a test would go on and delete, unconfined
    }
    int status = 0;
    ASSERT_TRUE(EndedWithin(child, std::chrono::seconds(30), status));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), kNoFilter) << "no seccomp filter here";
    EXPECT_EQ(WEXITSTATUS(status), kRefused) << "SandboxIn went on without any confinement";
    EXPECT_TRUE(exists(tmp / "kept.obj"));
}

// Run by the test below only, in a process without Landlock inside bwrap's namespace: the
// deleting test's set-up goes on, and a deletion outside its root fails.
TEST(ConfineProbe, DISABLED_HeldByTheMountNamespace) {
    const TempDir tmp;
    touch(tmp / "inside.obj");
    ASSERT_NO_THROW(SandboxIn(tmp.path()));
    const char* outside = std::getenv("QC_PROBE_OUTSIDE");
    ASSERT_NE(outside, nullptr);
    EXPECT_NE(unlink(outside), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(unlink((tmp / "inside.obj").c_str()), 0);
}

TEST(Confine, WithoutLandlockAReadOnlyMountNamespaceConfinesADeletingTest) {
    const TempDir tmp;
    mkdirp(tmp / "inner");
    touch(tmp / "outside.obj", "kept");
    const std::string inner = tmp / "inner";
    const std::string outside = tmp / "outside.obj";
    // This program's path: /proc/self/exe would name bwrap once it runs.
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    ASSERT_GT(length, 0);
    self.resize(static_cast<std::size_t>(length));
    const char* bwrapCheck[] = {"bwrap", "--ro-bind", "/", "/", "--", "/bin/true", nullptr};
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        execvp("bwrap", const_cast<char**>(bwrapCheck));
        ExitChild(127);
    }
    int status = 0;
    ASSERT_TRUE(EndedWithin(probe, std::chrono::seconds(30), status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        GTEST_SKIP() << "bwrap cannot make a namespace here";
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!WithoutLandlock()) {
            ExitChild(kNoFilter);
        }
        setenv("TMPDIR", inner.c_str(), 1);
        setenv("QC_PROBE_OUTSIDE", outside.c_str(), 1);
        setenv("GTEST_ALSO_RUN_DISABLED_TESTS", "1", 1);
        const char* argv[] = {"bwrap",
                              "--ro-bind",
                              "/",
                              "/",
                              "--dev",
                              "/dev",
                              "--proc",
                              "/proc",
                              "--bind",
                              inner.c_str(),
                              inner.c_str(),
                              "--",
                              self.c_str(),
                              "--gtest_filter=ConfineProbe.DISABLED_HeldByTheMountNamespace",
                              "--gtest_brief=1",
                              nullptr};
        execvp("bwrap", const_cast<char**>(argv));
        ExitChild(127);
    }
    ASSERT_TRUE(EndedWithin(child, std::chrono::seconds(60), status));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), kNoFilter) << "no seccomp filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run in the namespace failed (its output is above)";
    EXPECT_EQ(readFile(outside), "kept");
}
