#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Confine.h"
#include "Desktop.h"
#include "IniValue.h"
#include "LogLine.h"
#include "ProgramCopy.h"
#include "TempTree.h"

namespace wm {

inline const std::string kMainTitle = "Quarnel project cleaner";

// The main window's client area: the menu bar, then the designed 407 x 313 below it.
constexpr int kDesignedHeight = 313;

// The built program run from a copy in a test tree of its own, on a display of its own: the
// tree holds the copy, its INI and log file, an empty "proj" folder and a runtime folder.
class ProgramFixture : public testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_unique<Desktop>();
        ASSERT_NO_FATAL_FAILURE(testtree::CopyProgram(exe));
        testtree::mkdirp(proj);
        // A runtime folder of each test's own: programs started side by side share none.
        testtree::mkdirp(runtime);
        ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    }
    void TearDown() override {
        Stop(program);
        desktop.reset();
    }

    // Starts the program with `iniBody` as its INI file and waits for its main window.
    void Launch(const std::string& iniBody) {
        testtree::touch(ini, iniBody);
        program =
            Spawn({exe}, {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}}, tmp.path());
        WaitForMain();
    }

    // Starts the program confined to this test's tree (the test process itself stays free to
    // start the next test's display), with `env` set over the test's environment, and waits for
    // its main window. `inChild` runs first in the child, before the confinement (a limit set
    // there); it ends the child itself where it fails.
    void LaunchConfined(const std::map<std::string, std::string>& env,
                        const std::function<void()>& inChild = {}) {
        program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            if (inChild) {
                inChild();
            }
            testtree::SandboxIn(tmp.path());
            for (const auto& [name, value] : env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            if (chdir(tmp.path().c_str()) == 0) {
                execl(exe.c_str(), exe.c_str(), nullptr);
            }
            _exit(127);
        }
        WaitForMain();
    }

    // Waits for the main window of the started program.
    void WaitForMain() {
        main = desktop->WaitForWindow(program, kMainTitle);
        ASSERT_NE(main, 0u) << "no main window";
    }

    // Waits for the program to end on its own; its exit code, or -1 when it did not end.
    int Ended(std::chrono::milliseconds limit) {
        const int status = WaitForExit(program, limit);
        if (status == -1) {
            return -1;
        }
        program = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Height of the menu bar above the designed client area.
    int MenuHeight() const { return desktop->GeometryOf(main).height - kDesignedHeight; }

    testtree::TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    const std::string ini = tmp / "quarnel-clean.ini";
    const std::string logFile = tmp / "quarnel-clean.log";
    const std::string runtime = tmp / "runtime";
    const std::string proj = tmp / "proj";
    std::unique_ptr<Desktop> desktop;
    pid_t program = -1;
    unsigned long main = 0;
};

// A clean that takes long: kDirs folders of kFilesPerDir empty files each, all of which match
// FilesToDelete=1.
class LongCleanFixture : public ProgramFixture {
protected:
    static constexpr int kDirs = 200;
    static constexpr int kFilesPerDir = 1000;

    static std::string FileName(int dir, int file) {
        return "d" + std::to_string(dir) + "/f" + std::to_string(file) + ".obj";
    }

    // Fills the project folder.
    void MakeTree() {
        for (int d = 0; d < kDirs; ++d) {
            testtree::mkdirp(proj + "/d" + std::to_string(d));
            for (int f = 0; f < kFilesPerDir; ++f) {
                const int fd =
                    open((proj + "/" + FileName(d, f)).c_str(), O_CREAT | O_WRONLY, 0644);
                ASSERT_GE(fd, 0);
                close(fd);
            }
        }
    }

    off_t LogSize() const {
        struct stat st {};
        return stat(logFile.c_str(), &st) == 0 ? st.st_size : 0;
    }

    // Clicks "Clean project directory" until the walk logs (a click that comes while the
    // window is still being mapped is lost; the walk blocks the event loop, so no click reaches
    // a running walk), then waits until the log has grown past `underWay` bytes.
    void StartClean(off_t underWay) {
        const off_t started = LogSize(); // "Application started"
        const int height = desktop->GeometryOf(main).height;
        ASSERT_TRUE(WaitFor(
            [&] {
                desktop->Click(main, 323, height - 37);
                return WaitFor([&] { return LogSize() > started; }, std::chrono::seconds(1));
            },
            std::chrono::seconds(15)))
            << "the clean did not start";
        ASSERT_TRUE(WaitFor([&] { return LogSize() > underWay; }, std::chrono::seconds(30)));
    }

    // After the program has ended during the clean: every line names a file that is gone,
    // every file that is gone has its line, the walk did not run to its end, and the project
    // folder is stored.
    void ExpectATrueLog() const {
        const std::string log = testtree::readFile(logFile);
        ASSERT_FALSE(log.empty());
        ASSERT_EQ(log.back(), '\n');
        const std::string last = testtree::LogMessages(log).back();
        ASSERT_EQ(last.rfind("File " + proj + "/", 0), 0u) << last;
        ASSERT_EQ(last.substr(last.size() - 8), " deleted") << last;
        EXPECT_FALSE(testtree::exists(last.substr(5, last.size() - 13)));
        const auto deletedLines =
            std::count(log.begin(), log.end(), '\n') - 1; // "Application started"
        int remaining = 0;
        for (int d = 0; d < kDirs; ++d) {
            remaining +=
                static_cast<int>(testtree::listDir(proj + "/d" + std::to_string(d)).size());
        }
        EXPECT_GT(remaining, 0) << "the walk ran to its end";
        EXPECT_EQ(deletedLines + remaining, kDirs * kFilesPerDir);
        EXPECT_EQ(testtree::IniValue(testtree::readFile(ini), "ProjectDir"), proj);
    }
};

} // namespace wm
