#include "TrashTestSupport.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "ChildExit.h"
#include "Confine.h"
#include "FileUtils.h"
#include "Recycle.h"
#include "TempTree.h"

namespace trashtest {

int trash(const std::string& path) {
    const OpenDir parent(ExtractFilePath(path));
    return SendToRecycleBin(parent.fd, path.substr(ExtractFilePath(path).size()));
}

std::string shellQuoted(const std::string& text) {
    return "'" + text + "'";
}

std::pair<std::string, int> run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {"popen failed", -1};
    }
    std::string out;
    char buffer[4096];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string uid() {
    return std::to_string(getuid());
}

void inMountNamespace(const std::string& sandbox, const std::vector<std::string>& tmpfs,
                      const std::vector<std::pair<std::string, std::string>>& binds,
                      const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        // Root can make a mount namespace; anyone else first makes a user namespace to own it,
        // keeping their own ids in it.
        const bool asUser = geteuid() != 0;
        if (unshare(asUser ? CLONE_NEWUSER | CLONE_NEWNS : CLONE_NEWNS) != 0) {
            _exit(77);
        }
        if (asUser) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
            std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(77);
        }
        for (const std::string& dir : tmpfs) {
            testtree::mkdirp(dir);
            if (mount("qc-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
                _exit(77);
            }
        }
        for (const auto& [from, to] : binds) {
            struct stat st {};
            if (stat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                if (!testtree::exists(to)) {
                    testtree::touch(to);
                }
            } else {
                testtree::mkdirp(to);
            }
            if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                _exit(77);
            }
        }
        testtree::SandboxIn(sandbox);
        body();
        std::fflush(stdout);
        testtree::ExitChild(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_TRUE(testtree::EndedWithin(child, std::chrono::seconds(60), status))
        << "the child still ran after 60 s, and was ended";
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no mount namespace with tmpfs or bind mounts here: the trash on another "
                        "mount is not tested";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

} // namespace trashtest
