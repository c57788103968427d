// Times the program's start: from exec to the first paint of the main window, against an empty
// QMainWindow started the same way (same Qt, same platform, the same font asked for).
//
//   startup-bench [--runs N]
//
// Each run execs this program afresh as a child that starts as the program does (its application
// object and its four windows, as the process entry makes them, with no INI file), and
// startup-empty beside it (EmptyWindow.cpp), in turn; each child reports the time from just before
// its exec to its first paint. It uses the display or platform of its environment (`xvfb-run -a
// startup-bench` for the program's usual xcb). Prints the medians, the middle of the differences
// within pairs (how much the load moved the figure), then the medians' difference as
// "startup above empty window: N ms".

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppPaths.h"
#include "AppWindows.h"
#include "Application.h"
#include "BenchTree.h"
#include "FileUtils.h"
#include "FirstPaint.h"
#include "FormMain.h"
#include "SingleInstance.h"

extern char** environ;

namespace {

// The program's start, as the process entry makes it, up to the main window's first paint.
int RunProgram(long long startNs, int argc, char** argv) {
    bench::FirstPaint watcher(startNs);
    Application app(argc, argv);
    app.Title = QStringLiteral("Quarnel project cleaner");
    // As the process entry does, from this executable, which carries the program's version note
    // and links what the program links. Its INI file does not exist (a first run), and the child
    // ends before a close would write one.
    const std::string exeName = ExeName();
    const SingleInstance instance(IniFilePath(exeName));
    const AppWindows windows(exeName, AppWindows::Dialogs::AfterFirstPaint);
    windows.Main().installEventFilter(&watcher);
    windows.Main().show();
    return app.exec();
}

// Execs `exe` with `args` and the time of the exec as the last argument; returns the milliseconds
// to the first paint that it reports.
double TimeChild(const std::string& exe, std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    args.push_back(std::to_string(bench::MonotonicNs()));
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        bench::Fail("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        errno = rc;
        bench::Fail("spawn");
    }
    std::string out;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) {
        throw std::runtime_error(exe + " painted nothing");
    }
    return std::atof(out.c_str());
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
            int qtArgc = 1;
            return RunProgram(std::atoll(argv[2]), qtArgc, argv);
        }
        int runs = 15;
        if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) {
            runs = std::atoi(argv[2]);
        } else if (argc != 1) {
            throw std::runtime_error("usage: startup-bench [--runs N]");
        }
        if (runs < 1) {
            throw std::runtime_error("runs must be at least 1");
        }
        const std::string self = ExeName();
        const std::string emptyExe = ExtractFilePath(self) + "startup-empty";
        TimeChild(emptyExe, {}); // the first starts warm the caches for both
        TimeChild(self, {"--child"});
        std::vector<double> program;
        std::vector<double> empty;
        for (int i = 0; i < runs; ++i) {
            program.push_back(TimeChild(self, {"--child"}));
            empty.push_back(TimeChild(emptyExe, {}));
        }
        const double programMs = bench::Median(program);
        const double emptyMs = bench::Median(empty);
        // Each pair ran back to back, so a moment of load weighs on both of it: the pairs'
        // differences show how far the figure below can be trusted on a busy machine.
        std::vector<double> paired;
        for (int i = 0; i < runs; ++i) {
            paired.push_back(program[static_cast<size_t>(i)] - empty[static_cast<size_t>(i)]);
        }
        std::sort(paired.begin(), paired.end());
        std::printf("pairs (program less empty, one after the other): median %.1f ms, middle half "
                    "%.1f to %.1f ms\n",
                    bench::Median(paired), paired[paired.size() / 4],
                    paired[(paired.size() * 3) / 4]);
        std::printf("start to first paint, median of %d: program %.1f ms, empty QMainWindow %.1f "
                    "ms\n",
                    runs, programMs, emptyMs);
        std::printf("startup above empty window: %.1f ms\n", programMs - emptyMs);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup-bench: %s\n", e.what());
        return 1;
    }
}
