#pragma once

// What the cleaning benchmarks share: a synthetic project tree, find(1) as the reference, and
// one way of timing both.

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Wall-clock and CPU (user + system) seconds of one timed run.
struct Timing {
    double wall = 0;
    double cpu = 0;
    double user = 0; // of cpu, the part in user space
};

// The shape of a generated tree: `files` empty files spread over `dirs` directories (two levels:
// about sqrt(dirs) at the top, the rest below them). One file in ten ends in an extension of
// `matching` (in turn); the rest end in extensions that no pattern of the program matches.
struct TreeShape {
    long files = 200000;
    long dirs = 10000;
    std::vector<std::string> matching; // patterns of the form "*.ext"
};

// The options both cleaning benchmarks take: --files N, --dirs N, --repeats N, --base DIR.
struct TreeOptions {
    TreeShape shape;
    int repeats = 5;
    std::string base;
};

// Takes `arg` with its `value` into `opt` when it is one of those options; returns whether it
// was.
bool TakeTreeOption(const std::string& arg, const char* value, TreeOptions& opt);

// Throws unless the counts are sensible.
void CheckTreeOptions(const TreeOptions& opt);

// The usage text of those options.
inline constexpr const char* kTreeUsage = "--files N --dirs N --repeats N --base DIR";

// A fresh directory under `base` (or $TMPDIR, or /tmp, when `base` is empty); throws when it
// cannot be made.
std::string MakeWorkDir(std::string base, const char* prefix);

// Builds the tree at `root` (which must not exist) and returns how many files match.
long BuildTree(const std::string& root, const TreeShape& shape);

// Removes the tree at `root`, links never followed; a missing root is fine.
void RemoveTree(const std::string& root);

// Runs `body` in a child process that can remove, rename or create nothing outside `work`
// (Landlock; where the kernel lacks it, says so on stderr and runs it unconfined), then removes
// `work`, which only this unconfined parent can. Returns the child's exit status: `body`'s
// result, or 1 when it threw (what it threw goes to stderr behind `program`) or did not exit.
int RunConfinedIn(const std::string& work, const char* program, const std::function<int()>& body);

// The number of non-directory entries below `root`.
long CountFiles(const std::string& root);

// Times `find root -type f ( -name P1 -o ... ) -delete` from spawn to exit; its CPU time is the
// child's. With `printTo`, find also prints each path (`-print -delete`), its output appended
// to that file. Throws when find does not run through.
Timing TimeFind(const std::string& root, const std::vector<std::string>& patterns,
                const std::string& printTo = {});

// Times `run` in this process; its CPU time is this thread's.
template <class Run> Timing TimeHere(Run&& run);

double Median(std::vector<double> values);

// Per-repeat figures and their medians: "<label> <wall> s wall, <cpu> s CPU".
struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void Add(const Timing& t) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    Timing MedianTiming() const { return {Median(wall), Median(cpu)}; }
};

// Throws std::runtime_error with `what` and the current errno's text.
[[noreturn]] void Fail(const std::string& what);

// Implementation of the template.
double WallNow();
double ThreadCpuNow();
double ThreadUserNow();
template <class Run> Timing TimeHere(Run&& run) {
    const double wall = WallNow();
    const double cpu = ThreadCpuNow();
    const double user = ThreadUserNow();
    run();
    return {WallNow() - wall, ThreadCpuNow() - cpu, ThreadUserNow() - user};
}

} // namespace bench
