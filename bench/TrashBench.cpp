// Times a move into the trash (SendToRecycleBin) into a trash that already holds many entries of
// the same name against a move into an empty trash.
//
//   trash-bench [--entries N] [--moves N] [--base DIR]
//
// The full trash holds CVS and CVS.2 to CVS.N (N = --entries, 10000 unless told), each with its
// info file, as counting suffixes leave it. Each timed move takes a fresh directory "CVS" (one
// file in it) out of a project directory into one of the two trashes, full and empty in turn, so
// that the machine's other load weighs on both alike; the empty trash is emptied again after each
// move, untimed, while the full one only grows. The last line is
// "ratio trash-move full/empty: X.XX" (medians).
//
// It creates and moves only inside a fresh directory of its own, and confines itself to it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTree.h"
#include "Recycle.h"
#include "UniqueFd.h"

namespace {

struct Options {
    long entries = 10000;
    int moves = 300;
    std::string base;
};

Options ParseOptions(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            throw std::runtime_error("missing value for " + arg);
        }
        const char* value = argv[i + 1];
        if (arg == "--entries") {
            opt.entries = std::atol(value);
        } else if (arg == "--moves") {
            opt.moves = std::atoi(value);
        } else if (arg == "--base") {
            opt.base = value;
        } else {
            throw std::runtime_error("unknown option " + arg +
                                     " (--entries N --moves N --base DIR)");
        }
    }
    if (opt.entries < 1 || opt.moves < 1) {
        throw std::runtime_error("--entries and --moves must be at least 1");
    }
    return opt;
}

void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0) {
        bench::Fail("mkdir " + path);
    }
}

void WriteFile(const std::string& path, const std::string& content) {
    const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.ok() ||
        write(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        bench::Fail("write " + path);
    }
}

// A trash at `data`/Trash holding `entries` entries named CVS, CVS.2, CVS.3, ...
void FillTrash(const std::string& data, long entries) {
    const std::string trash = data + "/Trash";
    MakeDir(data);
    MakeDir(trash);
    MakeDir(trash + "/files");
    MakeDir(trash + "/info");
    for (long n = 1; n <= entries; ++n) {
        const std::string name = n == 1 ? "CVS" : "CVS." + std::to_string(n);
        MakeDir(trash + "/files/" + name);
        WriteFile(trash + "/info/" + name + ".trashinfo",
                  "[Trash Info]\nPath=/old/project/CVS\nDeletionDate=2024-01-01T00:00:00\n");
    }
}

// Moves a fresh project/CVS into the trash under `data`; the seconds the move took.
double TimedMove(const std::string& work, const std::string& data) {
    const std::string project = work + "/project";
    MakeDir(project + "/CVS");
    WriteFile(project + "/CVS/Entries", "e");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const UniqueFd dir(open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int status = -1;
    const bench::Timing t = bench::TimeHere([&] { status = SendToRecycleBin(dir.get(), "CVS"); });
    if (status != 0) {
        throw std::runtime_error("a move into " + data + " failed with status " +
                                 std::to_string(status));
    }
    return t.wall;
}

int Run(const std::string& work, const Options& opt) {
    setenv("HOME", work.c_str(), 1);
    MakeDir(work + "/project");
    const std::string empty = work + "/empty";
    const std::string full = work + "/full";
    MakeDir(empty);
    FillTrash(full, opt.entries);
    sync();

    std::vector<double> emptyTimes;
    std::vector<double> fullTimes;
    for (int i = 0; i < opt.moves; ++i) {
        emptyTimes.push_back(TimedMove(work, empty));
        bench::RemoveTree(empty + "/Trash/files/CVS");
        bench::RemoveTree(empty + "/Trash/info/CVS.trashinfo");
        fullTimes.push_back(TimedMove(work, full));
    }
    const double emptyMedian = bench::Median(emptyTimes);
    const double fullMedian = bench::Median(fullTimes);
    std::printf("trash move, median of %d: %.3f ms into an empty trash, %.3f ms into one holding "
                "%ld entries named CVS\n",
                opt.moves, emptyMedian * 1e3, fullMedian * 1e3, opt.entries);
    std::printf("ratio trash-move full/empty: %.2f\n",
                emptyMedian > 0 ? fullMedian / emptyMedian : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options opt = ParseOptions(argc, argv);
        const std::string work = bench::MakeWorkDir(opt.base, "trash-bench");
        return bench::RunConfinedIn(work, "trash-bench", [&] { return Run(work, opt); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trash-bench: %s\n", e.what());
        return 1;
    }
}
