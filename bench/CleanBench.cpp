// Times a clean through the program's own windows against find(1) doing the same deletions on an
// identical tree.
//
//   clean-bench [--files N] [--dirs N] [--repeats N] [--base DIR] [--log-file on|off]
//               [--perf CTL-FIFO,ACK-FIFO]
//
// The four windows are built offscreen as at start-up (the main window shown, so that the log
// window is the log's receiver), "*.obj", "*.tds", "*.bak" and "*.exe" are ticked, and each
// repeat builds two identical trees, cleans one with the main window's btnCleanClick and the
// other with `find DIR -type f ( -name P1 -o ... ) -delete`, timing only the cleaning. That runs
// once with "Log to file" off and once with it on (the log file opened for every line). A ratio
// is taken of the CPU time (user + system) of the program's clean over that of find's in each
// repeat, and the figure combines the repeats as Ratio() says; the last line is
// "ratio program/find: X.XX".
//
// Then, with the log window shown and the log file off, cleans with the windows kept alive (they
// repaint and answer pings about every 100 ms of the walk) against cleans without, on twin trees.
// The figure is the processor time spent keeping them alive, as WalkKeepAlive counts it, over the
// rest of those cleans ("repaints during the walk: +X.X % CPU"): the paired cleans vary by more
// than that between runs, so their ratio, combined as Ratio() says, is printed beside it only.
//
// --log-file runs only the one setting, and no repaint comparison. --perf hands over the two FIFOs
// of `perf record -D -1 --control fifo:CTL-FIFO,ACK-FIFO`, so that perf samples the cleans through
// the window and nothing else.
//
// It deletes only inside a fresh directory of its own, and confines itself to it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QListWidget>
#include <cmath>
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
#include "CLog.h"
#include "Confine.h"
#include "FormLog.h"
#include "FormMain.h"
#include "WalkKeepAlive.h"

namespace {

const std::vector<std::string> kTicked = {"*.obj", "*.tds", "*.bak", "*.exe"};

struct Options : bench::TreeOptions {
    std::string perfControl;
    std::string only; // "on" or "off": that log file setting alone
};

// Switches `perf record --control` on and off around the timed cleans, when asked to.
class PerfControl {
public:
    explicit PerfControl(const std::string& fifos) {
        const size_t comma = fifos.find(',');
        if (fifos.empty()) {
            return;
        }
        if (comma == std::string::npos) {
            throw std::runtime_error("--perf wants CTL-FIFO,ACK-FIFO");
        }
        ctl = open(fifos.substr(0, comma).c_str(), O_WRONLY | O_CLOEXEC);
        ack = open(fifos.substr(comma + 1).c_str(), O_RDONLY | O_CLOEXEC);
        if (ctl < 0 || ack < 0) {
            bench::Fail("open " + fifos);
        }
    }
    void Send(const char* command) const {
        if (ctl < 0) {
            return;
        }
        char reply[16];
        if (write(ctl, command, std::strlen(command)) < 0 || read(ack, reply, sizeof reply) < 0) {
            bench::Fail("perf control");
        }
    }

private:
    int ctl = -1;
    int ack = -1;
};

Options ParseOptions(int argc, char** argv) {
    Options opt;
    opt.shape = {200000, 10000, kTicked};
    opt.repeats = 6;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            throw std::runtime_error("missing value for " + arg);
        }
        const char* value = argv[i + 1];
        if (arg == "--perf") {
            opt.perfControl = value;
        } else if (arg == "--log-file") {
            opt.only = value;
        } else if (!bench::TakeTreeOption(arg, value, opt)) {
            throw std::runtime_error("unknown option " + arg + " (" + bench::kTreeUsage +
                                     " --log-file on|off --perf CTL,ACK)");
        }
    }
    if (!opt.only.empty() && opt.only != "on" && opt.only != "off") {
        throw std::runtime_error("--log-file takes on or off");
    }
    bench::CheckTreeOptions(opt);
    return opt;
}

void TickPatterns(TfrmMain& main) {
    auto* files = main.findChild<QListWidget*>(QStringLiteral("chboxFiles"));
    int ticked = 0;
    for (int i = 0; i < files->count(); ++i) {
        const std::string text = files->item(i)->text().toStdString();
        for (const std::string& pattern : kTicked) {
            if (text == pattern) {
                files->item(i)->setCheckState(Qt::Checked);
                ++ticked;
            }
        }
    }
    if (ticked != static_cast<int>(kTicked.size())) {
        throw std::runtime_error("the file list lacks a pattern of the benchmark");
    }
}

// One mode: `repeats` cleans through the window and as many by find, on twin trees.
struct Result {
    bench::Timing program;
    bench::Timing find;
    // Of each repeat's program and find, which ran back to back: the machine's other load
    // weighs on both alike.
    std::vector<double> ratios;
};

Result RunMode(const char* label, TfrmMain& main, const std::string& work, const Options& opt,
               const PerfControl& perf) {
    auto* edit = main.findChild<QLineEdit*>(QStringLiteral("edProjectDir"));
    bench::Series programTimes;
    bench::Series findTimes;
    std::vector<double> ratios;
    for (int r = 0; r < opt.repeats; ++r) {
        const std::string programTree = work + "/program";
        const std::string findTree = work + "/find";
        const long matching = bench::BuildTree(programTree, opt.shape);
        bench::BuildTree(findTree, opt.shape);
        edit->setText(QString::fromStdString(programTree));
        sync();

        // Alternate which one goes first, so that neither always meets the other's write-back.
        bench::Timing program;
        bench::Timing find;
        const auto clean = [&main, &perf] {
            perf.Send("enable\n");
            main.btnCleanClick();
            perf.Send("disable\n");
        };
        if (r % 2 == 0) {
            program = bench::TimeHere(clean);
            sync();
            find = bench::TimeFind(findTree, kTicked);
        } else {
            find = bench::TimeFind(findTree, kTicked);
            sync();
            program = bench::TimeHere(clean);
        }
        QCoreApplication::processEvents();

        const long leftProgram = bench::CountFiles(programTree);
        const long leftFind = bench::CountFiles(findTree);
        if (leftProgram != opt.shape.files - matching || leftFind != leftProgram) {
            throw std::runtime_error("trees differ after cleaning: program left " +
                                     std::to_string(leftProgram) + ", find left " +
                                     std::to_string(leftFind));
        }
        std::printf("%s, repeat %d: program %.3f s CPU (%.3f s wall), find %.3f s CPU (%.3f s "
                    "wall), %ld files deleted each\n",
                    label, r + 1, program.cpu, program.wall, find.cpu, find.wall, matching);
        std::fflush(stdout);
        programTimes.Add(program);
        findTimes.Add(find);
        ratios.push_back(find.cpu > 0 ? program.cpu / find.cpu : 0.0);
        bench::RemoveTree(programTree);
        bench::RemoveTree(findTree);
    }
    return {programTimes.MedianTiming(), findTimes.MedianTiming(), ratios};
}

// Whichever of the two runs first after the trees are built pays more (the file system is still
// settling), and the repeats alternate the order; so each pair of repeats, one of each order,
// gives the geometric mean of its two ratios, in which that cost cancels, and the figure is the
// median of the pairs. A last repeat without a partner counts alone.
double Ratio(const Result& result) {
    const std::vector<double>& r = result.ratios;
    std::vector<double> pairs;
    for (size_t i = 0; i + 1 < r.size(); i += 2) {
        pairs.push_back(std::sqrt(r[i] * r[i + 1]));
    }
    if (r.size() % 2 != 0) {
        pairs.push_back(r.back());
    }
    return bench::Median(pairs);
}

// `repeats` pairs of cleans through the window on twin trees, one with the windows kept alive
// during the walk and one without; the ratios are of the first's CPU time over the second's.
Result RunRepaintMode(TfrmMain& main, const std::string& work, const Options& opt) {
    auto* edit = main.findChild<QLineEdit*>(QStringLiteral("edProjectDir"));
    const auto interval = WalkKeepAlive::Interval();
    bench::Series aliveTimes;
    bench::Series stillTimes;
    std::vector<double> ratios;
    double ticks = 0;
    double aliveCpu = 0;
    for (int r = 0; r < opt.repeats; ++r) {
        const std::string aliveTree = work + "/alive";
        const std::string stillTree = work + "/still";
        bench::BuildTree(aliveTree, opt.shape);
        bench::BuildTree(stillTree, opt.shape);
        sync();
        const auto clean = [&](const std::string& tree, std::chrono::milliseconds every) {
            edit->setText(QString::fromStdString(tree));
            WalkKeepAlive::SetInterval(every);
            const bench::Timing timing = bench::TimeHere([&main] { main.btnCleanClick(); });
            WalkKeepAlive::SetInterval(interval);
            QCoreApplication::processEvents();
            sync();
            return timing;
        };
        bench::Timing alive;
        bench::Timing still;
        const double ticksBefore = WalkKeepAlive::CpuSeconds();
        if (r % 2 == 0) {
            alive = clean(aliveTree, interval);
            still = clean(stillTree, std::chrono::milliseconds(0));
        } else {
            still = clean(stillTree, std::chrono::milliseconds(0));
            alive = clean(aliveTree, interval);
        }
        const double inTicks = WalkKeepAlive::CpuSeconds() - ticksBefore;
        ticks += inTicks;
        aliveCpu += alive.cpu;
        std::printf("log window shown, repeat %d: kept alive %.3f s CPU (%.3f s wall, %.1f ms CPU "
                    "of it keeping the windows alive), not %.3f s CPU (%.3f s wall)\n",
                    r + 1, alive.cpu, alive.wall, inTicks * 1000, still.cpu, still.wall);
        std::fflush(stdout);
        aliveTimes.Add(alive);
        stillTimes.Add(still);
        ratios.push_back(still.cpu > 0 ? alive.cpu / still.cpu : 0.0);
        bench::RemoveTree(aliveTree);
        bench::RemoveTree(stillTree);
    }
    std::printf("repaints during the walk: %+.1f %% CPU (%.1f ms of %.3f s over %d cleans; paired "
                "cleans without: %+.1f %%)\n",
                aliveCpu > ticks ? ticks / (aliveCpu - ticks) * 100.0 : 0.0, ticks * 1000, aliveCpu,
                opt.repeats, (Ratio({{}, {}, ratios}) - 1.0) * 100.0);
    return {aliveTimes.MedianTiming(), stillTimes.MedianTiming(), ratios};
}

// The benchmark proper, in a child process confined to `work` (RunConfinedIn).
int RunConfined(const std::string& work, const Options& opt, char* argv0) {
    const PerfControl perf(opt.perfControl);
    // Everything the program writes (INI, log file, trash, Qt's own files) stays in here.
    setenv("HOME", work.c_str(), 1);
    setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        setenv(var, (work + "/home").c_str(), 1);
    }
    const std::string runtime = work + "/runtime";
    if (mkdir(runtime.c_str(), 0700) != 0) {
        bench::Fail("mkdir " + runtime);
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int qtArgc = 1;
    char* qtArgv[] = {argv0, nullptr};
    Application app(qtArgc, qtArgv);
    app.Title = QStringLiteral("Quarnel project cleaner");
    const std::string exe = work + "/bin/quarnel-clean";
    if (mkdir((work + "/bin").c_str(), 0755) != 0) {
        bench::Fail("mkdir bin");
    }

    std::printf("%ld files in %ld directories, one in ten matching one of 4 ticked patterns, "
                "%d repeats, in %s\n",
                opt.shape.files, opt.shape.dirs, opt.repeats, work.c_str());
    Result plain;
    Result withFile;
    {
        const AppWindows windows(exe);
        TfrmMain& main = windows.Main();
        main.show();
        QCoreApplication::processEvents();
        TickPatterns(main);

        if (opt.only != "on") {
            plain = RunMode("log file off", main, work, opt, perf);
        }
        if (opt.only != "off") {
            // What the main window does when "Log to file" is switched on.
            CLog::Instance()->SetFile(LogFilePath(exe));
            withFile = RunMode("log file on", main, work, opt, perf);
        }
        if (opt.only.empty()) {
            CLog::Instance()->SetFile({});
            frmLog->show();
            // Its first paint, and the list of the lines so far, before any clean is timed.
            for (int i = 0; i < 5; ++i) {
                frmLog->tmrUpdateTimer();
                QCoreApplication::processEvents();
            }
            RunRepaintMode(main, work, opt);
        }
    }

    if (opt.only != "off") {
        std::printf("median program: %.3f s CPU, find %.3f s CPU (log file on)\n",
                    withFile.program.cpu, withFile.find.cpu);
        std::printf("ratio program+logfile/find: %.2f\n", Ratio(withFile));
    }
    if (opt.only != "on") {
        std::printf("median program: %.3f s CPU, find %.3f s CPU (log file off)\n",
                    plain.program.cpu, plain.find.cpu);
        std::printf("ratio program/find: %.2f\n", Ratio(plain));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options opt = ParseOptions(argc, argv);
        const std::string work = bench::MakeWorkDir(opt.base, "clean-bench");
        return bench::RunConfinedIn(work, "clean-bench",
                                    [&] { return RunConfined(work, opt, argv[0]); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clean-bench: %s\n", e.what());
        return 1;
    }
}
