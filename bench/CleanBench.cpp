// Times a clean through the program's own windows against plain references doing the same
// deletions on identical trees.
//
//   clean-bench [--files N] [--dirs N] [--repeats N] [--base DIR] [--log-file on|off]
//               [--perf CTL-FIFO,ACK-FIFO]
//
// The four windows are built offscreen as at start-up (the main window shown, so that the log
// window is the log's receiver), "*.obj", "*.tds", "*.bak" and "*.exe" are ticked. With "Log to
// file" off, each repeat cleans one fresh twin tree with the main window's btnCleanClick, one
// with the floor (FloorWalk.h: unlinkat only), one with the floor that also fstatat's each
// matching name (as the read-only rule needs), and one with
// `find DIR -type f ( -name P1 -o ... ) -delete`. With it on (the log file opened for every line),
// the program against that find with `-print` into a file, and the plain find. Only the cleaning
// is timed; a ratio is the program's CPU time (user + system) over the other's, per repeat, and
// the figure combines the repeats as Ratio() says: "ratio program/floor: X.XX",
// "ratio program/floor+stat", "ratio program/find", "ratio program+logfile/find-print" and
// "ratio program+logfile/find".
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
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppPaths.h"
#include "AppWindows.h"
#include "Application.h"
#include "BenchTree.h"
#include "CLog.h"
#include "Confine.h"
#include "FloorWalk.h"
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
    opt.repeats = 5;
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

// One contender of a mode: how it cleans the tree at the given root.
struct Contender {
    const char* name;
    std::function<bench::Timing(const std::string& root)> clean;
};

// One mode: `repeats` rounds, each cleaning a fresh twin tree per contender (the program first in
// the list); the contenders' order turns by one every round, so that none always meets another's
// write-back.
struct Result {
    std::vector<bench::Timing> medians; // per contender
    // Per contender after the program: the program's CPU over the contender's, per round. The
    // rounds' contenders ran back to back: the machine's other load weighs on all alike.
    std::vector<std::vector<double>> ratios;
};

Result RunMode(const char* label, TfrmMain& main, const std::string& work, const Options& opt,
               const std::vector<Contender>& contenders) {
    auto* edit = main.findChild<QLineEdit*>(QStringLiteral("edProjectDir"));
    std::vector<bench::Series> times(contenders.size());
    std::vector<std::vector<double>> ratios(contenders.size());
    for (int r = 0; r < opt.repeats; ++r) {
        // Built in the order they are cleaned, so that none always has the oldest tree.
        std::vector<std::string> trees;
        for (const Contender& contender : contenders) {
            trees.push_back(work + "/" + contender.name);
        }
        long matching = 0;
        for (size_t k = 0; k < contenders.size(); ++k) {
            matching =
                bench::BuildTree(trees[(k + static_cast<size_t>(r)) % trees.size()], opt.shape);
        }
        edit->setText(QString::fromStdString(trees.front()));
        sync();

        std::vector<bench::Timing> timing(contenders.size());
        for (size_t k = 0; k < contenders.size(); ++k) {
            const size_t i = (k + static_cast<size_t>(r)) % contenders.size();
            timing[i] = contenders[i].clean(trees[i]);
            sync();
        }
        QCoreApplication::processEvents();

        std::printf("%s, repeat %d:", label, r + 1);
        for (size_t i = 0; i < contenders.size(); ++i) {
            const long left = bench::CountFiles(trees[i]);
            if (left != opt.shape.files - matching) {
                throw std::runtime_error(std::string(contenders[i].name) + " left " +
                                         std::to_string(left) + " files");
            }
            std::printf("%s %s %.3f s CPU (%.3f user, %.3f s wall)", i == 0 ? "" : ",",
                        contenders[i].name, timing[i].cpu, timing[i].user, timing[i].wall);
            times[i].Add(timing[i]);
            if (i > 0) {
                ratios[i].push_back(timing[i].cpu > 0 ? timing[0].cpu / timing[i].cpu : 0.0);
            }
            bench::RemoveTree(trees[i]);
        }
        std::printf("; %ld files deleted each\n", matching);
        std::fflush(stdout);
    }
    Result result;
    for (const bench::Series& series : times) {
        result.medians.push_back(series.MedianTiming());
    }
    result.ratios = ratios;
    return result;
}

// Whichever runs first after the trees are built pays more (the file system is still settling),
// and the order turns every round; so each pair of rounds gives the geometric mean of its two
// ratios, in which much of that cost cancels, and the figure is the median of the pairs. A last
// round without a partner counts alone.
double Ratio(const std::vector<double>& r) {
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
void RunRepaintMode(TfrmMain& main, const std::string& work, const Options& opt) {
    auto* edit = main.findChild<QLineEdit*>(QStringLiteral("edProjectDir"));
    const auto interval = WalkKeepAlive::Interval();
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
        ratios.push_back(still.cpu > 0 ? alive.cpu / still.cpu : 0.0);
        bench::RemoveTree(aliveTree);
        bench::RemoveTree(stillTree);
    }
    std::printf("repaints during the walk: %+.1f %% CPU (%.1f ms of %.3f s over %d cleans; paired "
                "cleans without: %+.1f %%)\n",
                aliveCpu > ticks ? ticks / (aliveCpu - ticks) * 100.0 : 0.0, ticks * 1000, aliveCpu,
                opt.repeats, (Ratio(ratios) - 1.0) * 100.0);
}

void PrintResult(const char* mode, const char* program, const std::vector<Contender>& contenders,
                 const Result& result) {
    std::printf("medians (%s):", mode);
    for (size_t i = 0; i < contenders.size(); ++i) {
        std::printf("%s %s %.3f s CPU", i == 0 ? "" : ",", contenders[i].name,
                    result.medians[i].cpu);
    }
    std::printf("\n");
    for (size_t i = 1; i < contenders.size(); ++i) {
        std::printf("ratio %s/%s: %.2f\n", program, contenders[i].name, Ratio(result.ratios[i]));
    }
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
    std::vector<std::string> suffixes;
    for (const std::string& pattern : kTicked) {
        suffixes.push_back(pattern.substr(1));
    }
    const std::string findLog = work + "/find.log";
    {
        const AppWindows windows(exe);
        TfrmMain& main = windows.Main();
        main.show();
        QCoreApplication::processEvents();
        TickPatterns(main);

        const Contender program{"program", [&main, &perf](const std::string&) {
                                    return bench::TimeHere([&main, &perf] {
                                        perf.Send("enable\n");
                                        main.btnCleanClick();
                                        perf.Send("disable\n");
                                    });
                                }};
        const Contender find{
            "find", [](const std::string& root) { return bench::TimeFind(root, kTicked); }};
        if (opt.only != "on") {
            const std::vector<Contender> contenders = {
                program,
                {"floor",
                 [&suffixes](const std::string& root) {
                     return bench::TimeHere([&] { bench::FloorClean(root, suffixes, false); });
                 }},
                {"floor+stat",
                 [&suffixes](const std::string& root) {
                     return bench::TimeHere([&] { bench::FloorClean(root, suffixes, true); });
                 }},
                find};
            PrintResult("log file off", "program", contenders,
                        RunMode("log file off", main, work, opt, contenders));
        }
        if (opt.only != "off") {
            // What the main window does when "Log to file" is switched on.
            CLog::Instance()->SetFile(LogFilePath(exe));
            const std::vector<Contender> contenders = {program,
                                                       {"find-print",
                                                        [&findLog](const std::string& root) {
                                                            return bench::TimeFind(root, kTicked,
                                                                                   findLog);
                                                        }},
                                                       find};
            PrintResult("log file on", "program+logfile", contenders,
                        RunMode("log file on", main, work, opt, contenders));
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
