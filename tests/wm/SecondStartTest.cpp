// A second start of the built program for the same settings file, on a display of its own under
// openbox: it brings the running window to the front, restored, and ends without storing
// anything; after a crash of the first it runs as usual.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include "Desktop.h"
#include "TempTree.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

const std::string kMainTitle = "Quarnel project cleaner";
const std::string kPreparedIni = "; prepared\r\n[Application]\r\nFilesToDelete=5\r\n";

class SecondStart : public testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_unique<wm::Desktop>();
        for (const std::string& exe : {first, other}) {
            touch(exe, readFile(QC_EXE_PATH));
            ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
        }
        touch(ini, kPreparedIni);
        mkdirp(runtime);
        ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    }
    void TearDown() override {
        for (const pid_t pid : started) {
            wm::Stop(pid);
        }
        desktop.reset();
    }

    pid_t Start(const std::string& exe) {
        const pid_t pid =
            wm::Spawn({exe}, {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}});
        started.push_back(pid);
        return pid;
    }

    TempDir tmp;
    std::string first = tmp / "app/quarnel-clean";
    std::string ini = tmp / "app/quarnel-clean.ini";
    // A copy of its own elsewhere, with its own settings: another program, whose window covers.
    std::string other = tmp / "other/quarnel-clean";
    std::string runtime = tmp / "runtime";
    std::unique_ptr<wm::Desktop> desktop;
    std::vector<pid_t> started;
};

} // namespace

TEST_F(SecondStart, BringsTheRunningWindowToTheFrontRestoredAndEndsWithoutStoring) {
    const pid_t running = Start(first);
    const unsigned long main = desktop->WaitForWindow(running, kMainTitle);
    ASSERT_NE(main, 0u);
    const pid_t covering = Start(other);
    const unsigned long cover = desktop->WaitForWindow(covering, kMainTitle);
    ASSERT_NE(cover, 0u) << "a copy with its own settings is a program of its own";
    ASSERT_TRUE(wm::WaitFor([&] { return desktop->OnTop(cover); }, 5s));

    // Below another window: brought to the front.
    pid_t second = Start(first);
    EXPECT_EQ(wm::ExitCodeWithin(second, 10s), 0);
    EXPECT_TRUE(wm::WaitFor([&] { return desktop->OnTop(main); }, 5s));
    EXPECT_TRUE(desktop->Windows(second, kMainTitle).empty());

    // Minimized: restored.
    wm::Run("xdotool windowminimize " + std::to_string(main));
    ASSERT_TRUE(wm::WaitFor([&] { return desktop->Minimized(main); }, 5s));
    second = Start(first);
    EXPECT_EQ(wm::ExitCodeWithin(second, 10s), 0);
    EXPECT_TRUE(wm::WaitFor([&] { return !desktop->Minimized(main) && desktop->OnTop(main); }, 5s));

    EXPECT_EQ(readFile(ini), kPreparedIni) << "a second start stored its settings";
    EXPECT_NE(desktop->WaitForWindow(running, kMainTitle), 0u) << "not one main window";
}

TEST_F(SecondStart, AfterACrashOfTheFirstTheNextStartRunsAsUsual) {
    const pid_t crashed = Start(first);
    ASSERT_NE(desktop->WaitForWindow(crashed, kMainTitle), 0u);
    kill(crashed, SIGKILL);
    ASSERT_NE(wm::WaitForExit(crashed, 5s), -1);
    // It left its lock and its socket behind (beside what a session bus started for the
    // program may keep there).
    std::vector<std::string> left = listDir(runtime);
    std::erase_if(left,
                  [](const std::string& name) { return name.rfind("quarnel-clean-", 0) != 0; });
    ASSERT_EQ(left.size(), 2u);

    const pid_t next = Start(first);
    const unsigned long main = desktop->WaitForWindow(next, kMainTitle);
    ASSERT_NE(main, 0u) << "the start after the crash did not run";
    // And it is the running instance now: a further start hands over to it.
    const pid_t further = Start(first);
    EXPECT_EQ(wm::ExitCodeWithin(further, 10s), 0);
    EXPECT_NE(desktop->WaitForWindow(next, kMainTitle), 0u) << "not one main window";

    wm::Run("wmctrl -i -c " + std::to_string(main));
    EXPECT_EQ(wm::ExitCodeWithin(next, 10s), 0);
    EXPECT_NE(readFile(ini).find("MaxUiLogLines=1000\r\n"), std::string::npos) << "not stored";
}
