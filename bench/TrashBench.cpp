// Times the program's moves into the trash against the least such a move can do.
//
//   trash-bench [--dirs N] [--rounds N] [--entries N] [--moves N] [--base DIR]
//
// 1. A clean that trashes: a tree of N/2 project directories (--dirs N, 5000 unless told), each
//    holding a "CVS" and a "__history" directory of 4 files, is cleaned with both names ticked
//    (CleanDirectory) into an empty home trash on the same mount, against a floor written here
//    apart from the program on a twin tree: the same descriptor walk, and for each directory the
//    info file (created exclusively, written, closed) and one renameat2 into files/, under a
//    name its own counters make free. --rounds rounds (7 unless told), interleaved; the line
//    "ratio trash-move program/floor: X.XX" is the median of the rounds' wall-clock ratios. The
//    floor makes nothing durable, so the program's flush at the end of the clean is left out
//    here (recycle_testing::SkipFlush); 2. measures it.
// 2. The same clean with the trash records made durable at its end, as the program does, against
//    one with that flush left out (recycle_testing::SkipFlush), on twin trees, the file system
//    synced before each: "trash records made durable: +X.X %" (median of the rounds' ratios).
//    The floor pays the same flush (one syncfs when its clean ends) on twin trees of its own:
//    "floor's records made durable: +X.X %", what the disk asks of any clean that makes these
//    records durable.
// 3. A single move (one session, as a clean has it) into a trash that already holds many entries
//    of the same name against one into an empty trash: the full trash holds CVS and CVS.2 to
//    CVS.N (N = --entries, 10000 unless told), each with its info file, as counting suffixes
//    leave it. Each timed move takes a fresh directory "CVS" (one file in it) out of a project
//    directory into one of the two trashes, full and empty in turn (--moves of each, 300 unless
//    told), so that the machine's other load weighs on both alike; the empty trash is emptied
//    again after each move, untimed, while the full one only grows:
//    "ratio trash-move full/empty: X.XX" (medians).
//
// It creates and moves only inside a fresh directory of its own, and confines itself to it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchTree.h"
#include "CleanDirectory.h"
#include "FloorWalk.h"
#include "Recycle.h"
#include "RecycleTesting.h"
#include "TickedRules.h"
#include "UniqueFd.h"

namespace {

struct Options {
    long dirs = 5000;
    int rounds = 7;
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
        if (arg == "--dirs") {
            opt.dirs = std::atol(value);
        } else if (arg == "--rounds") {
            opt.rounds = std::atoi(value);
        } else if (arg == "--entries") {
            opt.entries = std::atol(value);
        } else if (arg == "--moves") {
            opt.moves = std::atoi(value);
        } else if (arg == "--base") {
            opt.base = value;
        } else {
            throw std::runtime_error("unknown option " + arg +
                                     " (--dirs N --rounds N --entries N --moves N --base DIR)");
        }
    }
    if (opt.dirs < 2 || opt.rounds < 1 || opt.entries < 1 || opt.moves < 1) {
        throw std::runtime_error(
            "--dirs must be at least 2, --rounds, --entries and --moves at least 1");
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

const std::vector<std::string> kTrashedNames = {"CVS", "__history"};

// `dirs` / 2 project directories, each with every one of kTrashedNames, 4 files in each.
void BuildTrashTree(const std::string& root, long dirs) {
    MakeDir(root);
    for (long p = 0; p < dirs / 2; ++p) {
        const std::string project = root + "/p" + std::to_string(p);
        MakeDir(project);
        for (const std::string& name : kTrashedNames) {
            MakeDir(project + "/" + name);
            for (int f = 0; f < 4; ++f) {
                WriteFile(project + "/" + name + "/f" + std::to_string(f), "");
            }
        }
    }
}

// An empty home trash at `data`/Trash, as a first move would make it.
void MakeEmptyTrash(const std::string& data) {
    MakeDir(data);
    MakeDir(data + "/Trash");
    MakeDir(data + "/Trash/files");
    MakeDir(data + "/Trash/info");
}

// ---- The floor: the walk's descriptor steps and, for each directory, info file + renameat2.

class Floor {
public:
    explicit Floor(const std::string& trash)
        : files(Open(AT_FDCWD, trash + "/files")), info(Open(AT_FDCWD, trash + "/info")) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
        date = text;
    }

    // Trashes every directory named in kTrashedNames one level below `root`'s sub-directories;
    // with `durable`, flushes the file system once at the end, as the program does.
    void Clean(const std::string& root, bool durable = false) {
        const UniqueFd top = Open(AT_FDCWD, root);
        List(top.get(), 0, [&](const struct dirent64& project) {
            const UniqueFd dir = Open(top.get(), project.d_name);
            const std::string path = root + "/" + project.d_name + "/";
            List(dir.get(), 1, [&](const struct dirent64& entry) {
                for (const std::string& name : kTrashedNames) {
                    if (name == entry.d_name) {
                        Move(dir.get(), name, path);
                    }
                }
            });
        });
        if (durable && syncfs(files.get()) != 0) {
            bench::Fail("syncfs");
        }
    }

private:
    static UniqueFd Open(int dirFd, const std::string& name) {
        UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.ok()) {
            bench::Fail("open " + name);
        }
        return fd;
    }

    // Calls `each` for every sub-directory but "." and "..", listing into the buffer of `level`.
    template <class Each> void List(int fd, int level, Each&& each) {
        bench::ForEachEntry(fd, buffers[level].get(), kBytes, [&](const struct dirent64& entry) {
            if (entry.d_type == DT_DIR) {
                each(entry);
            }
        });
    }

    void Move(int dirFd, const std::string& name, const std::string& dirPath) {
        int& count = counts[name];
        ++count;
        const std::string target = count == 1 ? name : name + "." + std::to_string(count);
        const std::string content =
            "[Trash Info]\nPath=" + dirPath + name + "\nDeletionDate=" + date + "\n";
        const UniqueFd infoFile(openat(info.get(), (target + ".trashinfo").c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!infoFile.ok() || write(infoFile.get(), content.data(), content.size()) !=
                                  static_cast<ssize_t>(content.size())) {
            bench::Fail("info file " + target);
        }
        if (renameat2(dirFd, name.c_str(), files.get(), target.c_str(), RENAME_NOREPLACE) != 0) {
            bench::Fail("renameat2 " + target);
        }
    }

    static constexpr std::size_t kBytes = 32 * 1024;
    std::unique_ptr<char[]> buffers[2] = {std::make_unique<char[]>(kBytes),
                                          std::make_unique<char[]>(kBytes)};
    UniqueFd files;
    UniqueFd info;
    std::string date;
    std::map<std::string, int> counts;
};

// ---- 1 and 2: cleans that trash.

double TimedClean(const std::string& root, const std::string& data) {
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const testtree::TickedRules dirs(kTrashedNames);
    const testtree::TickedRules files({});
    return bench::TimeHere([&] { CleanDirectory(root + "/*.*", dirs, files); }).wall;
}

void CheckAllMoved(const std::string& data, long dirs) {
    if (bench::CountFiles(data + "/Trash/files") != dirs / 2 * 2 * 4) {
        throw std::runtime_error("not every directory reached " + data + "/Trash/files");
    }
}

// Runs `first` and `second` in the order that alternates with `round`, so that neither side always
// comes second (after the other's writeback); their times, `first`'s first.
template <class First, class Second>
std::pair<double, double> InTurn(int round, First&& first, Second&& second) {
    if (round % 2 == 0) {
        const double a = first();
        return {a, second()};
    }
    const double b = second();
    return {first(), b};
}

void CompareWithFloor(const std::string& work, const Options& opt) {
    std::vector<double> ratios;
    std::vector<double> programTimes;
    std::vector<double> floorTimes;
    for (int round = 0; round < opt.rounds; ++round) {
        const std::string dir = work + "/round" + std::to_string(round);
        MakeDir(dir);
        BuildTrashTree(dir + "/program", opt.dirs);
        BuildTrashTree(dir + "/floor", opt.dirs);
        MakeEmptyTrash(dir + "/program-data");
        MakeEmptyTrash(dir + "/floor-data");
        sync();
        const auto floor = [&] {
            Floor f(dir + "/floor-data/Trash");
            return bench::TimeHere([&] { f.Clean(dir + "/floor"); }).wall;
        };
        recycle_testing::SkipFlush(true);
        const auto [program, floorTime] = InTurn(
            round, [&] { return TimedClean(dir + "/program", dir + "/program-data"); }, floor);
        recycle_testing::SkipFlush(false);
        CheckAllMoved(dir + "/program-data", opt.dirs);
        CheckAllMoved(dir + "/floor-data", opt.dirs);
        programTimes.push_back(program);
        floorTimes.push_back(floorTime);
        ratios.push_back(program / floorTime);
        bench::RemoveTree(dir);
    }
    std::printf("clean trashing %ld directories (no flush), median of %d: %.1f ms, floor (info "
                "file + renameat2) %.1f ms\n",
                opt.dirs, opt.rounds, bench::Median(programTimes) * 1e3,
                bench::Median(floorTimes) * 1e3);
    std::printf("ratio trash-move program/floor: %.2f\n", bench::Median(ratios));
}

// The twin trees of a round of CompareFlush, each cleaned into a trash of its own at <twin>-data.
const char* const kFlushTwins[] = {"/durable", "/plain", "/floor-durable", "/floor-plain"};

void CompareFlush(const std::string& work, const Options& opt) {
    std::vector<double> ratios;
    std::vector<double> floorRatios;
    std::vector<double> durableTimes;
    std::vector<double> plainTimes;
    for (int round = 0; round < opt.rounds; ++round) {
        const std::string dir = work + "/flush" + std::to_string(round);
        MakeDir(dir);
        for (const char* twin : kFlushTwins) {
            BuildTrashTree(dir + twin, opt.dirs);
            MakeEmptyTrash(dir + twin + "-data");
        }
        const auto clean = [&](bool durable) {
            sync();
            recycle_testing::SkipFlush(!durable);
            const double t = TimedClean(dir + (durable ? "/durable" : "/plain"),
                                        dir + (durable ? "/durable-data" : "/plain-data"));
            recycle_testing::SkipFlush(false);
            return t;
        };
        const auto floor = [&](bool durable) {
            const std::string twin = dir + (durable ? "/floor-durable" : "/floor-plain");
            Floor f(twin + "-data/Trash");
            sync();
            return bench::TimeHere([&] { f.Clean(twin, durable); }).wall;
        };
        const auto [durable, plain] = InTurn(
            round, [&] { return clean(true); }, [&] { return clean(false); });
        const auto [floorDurable, floorPlain] = InTurn(
            round, [&] { return floor(true); }, [&] { return floor(false); });
        for (const char* twin : kFlushTwins) {
            CheckAllMoved(dir + twin + "-data", opt.dirs);
        }
        durableTimes.push_back(durable);
        plainTimes.push_back(plain);
        ratios.push_back(durable / plain);
        floorRatios.push_back(floorDurable / floorPlain);
        bench::RemoveTree(dir);
    }
    std::printf("clean trashing %ld directories, median of %d: %.1f ms with the records made "
                "durable at its end, %.1f ms without\n",
                opt.dirs, opt.rounds, bench::Median(durableTimes) * 1e3,
                bench::Median(plainTimes) * 1e3);
    std::printf("trash records made durable: %+.1f %%\n", (bench::Median(ratios) - 1.0) * 100.0);
    std::printf("floor's records made durable: %+.1f %%\n",
                (bench::Median(floorRatios) - 1.0) * 100.0);
}

// ---- 3: one move at a time, full trash against empty.

// A trash at `data`/Trash holding `entries` entries named CVS, CVS.2, CVS.3, ...
void FillTrash(const std::string& data, long entries) {
    const std::string trash = data + "/Trash";
    MakeEmptyTrash(data);
    for (long n = 1; n <= entries; ++n) {
        const std::string name = n == 1 ? "CVS" : "CVS." + std::to_string(n);
        MakeDir(trash + "/files/" + name);
        WriteFile(trash + "/info/" + name + ".trashinfo",
                  "[Trash Info]\nPath=/old/project/CVS\nDeletionDate=2024-01-01T00:00:00\n");
    }
}

// Moves a fresh project/CVS into the trash of `session`; the seconds the move took.
double TimedMove(const std::string& work, RecycleSession& session) {
    const std::string project = work + "/project";
    MakeDir(project + "/CVS");
    WriteFile(project + "/CVS/Entries", "e");
    const UniqueFd dir(open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat listed {};
    if (fstatat(dir.get(), "CVS", &listed, AT_SYMLINK_NOFOLLOW) != 0) {
        bench::Fail("stat " + project + "/CVS");
    }
    int status = -1;
    const bench::Timing t = bench::TimeHere(
        [&] { status = session.Send(dir.get(), "CVS", listed.st_ino, project + "/"); });
    if (status != 0) {
        throw std::runtime_error("a move failed with status " + std::to_string(status));
    }
    return t.wall;
}

void EmptyTheTrash(const std::string& trash) {
    for (const char* part : {"/files", "/info"}) {
        bench::RemoveTree(trash + part);
        MakeDir(trash + part);
    }
}

void CompareFullWithEmpty(const std::string& work, const Options& opt) {
    MakeDir(work + "/project");
    const std::string empty = work + "/empty";
    const std::string full = work + "/full";
    MakeEmptyTrash(empty);
    FillTrash(full, opt.entries);
    sync();

    // One session for each trash, as one clean has for the trashes it meets.
    setenv("XDG_DATA_HOME", empty.c_str(), 1);
    RecycleSession intoEmpty;
    setenv("XDG_DATA_HOME", full.c_str(), 1);
    RecycleSession intoFull;
    std::vector<double> emptyTimes;
    std::vector<double> fullTimes;
    for (int i = 0; i < opt.moves; ++i) {
        emptyTimes.push_back(TimedMove(work, intoEmpty));
        EmptyTheTrash(empty + "/Trash");
        fullTimes.push_back(TimedMove(work, intoFull));
    }
    const double emptyMedian = bench::Median(emptyTimes);
    const double fullMedian = bench::Median(fullTimes);
    std::printf("trash move, median of %d: %.3f ms into an empty trash, %.3f ms into one holding "
                "%ld entries named CVS\n",
                opt.moves, emptyMedian * 1e3, fullMedian * 1e3, opt.entries);
    std::printf("ratio trash-move full/empty: %.2f\n",
                emptyMedian > 0 ? fullMedian / emptyMedian : 0.0);
}

int Run(const std::string& work, const Options& opt) {
    setenv("HOME", work.c_str(), 1);
    CompareWithFloor(work, opt);
    CompareFlush(work, opt);
    CompareFullWithEmpty(work, opt);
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
