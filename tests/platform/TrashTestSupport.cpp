#include "TrashTestSupport.h"

#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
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

PrivateBus::PrivateBus(const std::string& dir) {
    int address[2];
    if (pipe2(address, O_CLOEXEC) != 0) {
        whatWasSeen = "no pipe";
        return;
    }
    const std::string listen = "--address=unix:path=" + dir + "/bus";
    const std::string print = "--print-address=" + std::to_string(address[1]);
    std::fflush(stdout);
    pid = fork();
    if (pid == 0) {
        // The address's end stays open across exec; the daemon writes to it once it listens.
        fcntl(address[1], F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
               print.c_str(), static_cast<char*>(nullptr));
        testtree::ExitChild(127);
    }
    close(address[1]);
    if (pid < 0) {
        close(address[0]);
        whatWasSeen = "no fork";
        return;
    }
    // Up to the newline that ends the address, within a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{address[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            whatWasSeen = "no address within 20 s, got \"" + line + "\"";
            break;
        }
        char buffer[256];
        const ssize_t got = read(address[0], buffer, sizeof buffer);
        if (got <= 0) {
            whatWasSeen = "the daemon ended before it gave an address, got \"" + line + "\"";
            break;
        }
        line.append(buffer, static_cast<size_t>(got));
    }
    close(address[0]);
    if (const auto end = line.find('\n'); end != std::string::npos) {
        busAddress = line.substr(0, end);
    }
}

PrivateBus::~PrivateBus() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        testtree::EndedWithin(pid, std::chrono::seconds(10), status);
    }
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
