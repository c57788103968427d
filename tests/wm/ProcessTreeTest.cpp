// What the built program leaves running: started without a session bus address, as in an ssh
// session or a bare X session, it starts nothing that outlives it (the D-Bus libraries would
// start a bus of their own for the display, which stays as long as the display does).
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "ProgramFixture.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

// The processes whose parent is this one and that still run, as "pid (command)".
std::map<pid_t, std::string> Children() {
    std::map<pid_t, std::string> children;
    for (const wm::ChildProcess& child : wm::ChildProcesses()) {
        if (child.state != 'Z') {
            children[child.pid] = std::to_string(child.pid) + " (" + child.command + ")";
        }
    }
    return children;
}

class ProcessTree : public wm::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        // What the program's descendants leave behind comes to this process, not to init.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override {
        // Whatever the program left is ended here, by its pid, and reaped.
        for (const auto& [pid, name] : Children()) {
            if (before.count(pid) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        ProgramFixture::TearDown();
    }
    std::map<pid_t, std::string> before;
};

} // namespace

TEST_F(ProcessTree, WithoutASessionBusAddressTheProgramLeavesNothingRunning) {
    before = Children(); // the display's server and window manager
    touch(ini, "");
    program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("NO_AT_BRIDGE");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); // no bus there
        if (chdir(tmp.path().c_str()) == 0) {
            execl(exe.c_str(), exe.c_str(), nullptr);
        }
        _exit(127);
    }
    WaitForMain();
    wm::Run("wmctrl -i -c " + std::to_string(main));
    EXPECT_EQ(Ended(10s), 0);

    std::string left;
    EXPECT_TRUE(WaitFor(
        [&] {
            left.clear();
            for (const auto& [pid, name] : Children()) {
                if (before.count(pid) == 0) {
                    left += " " + name;
                }
            }
            return left.empty();
        },
        5s))
        << "still running after the program ended:" << left;
}
