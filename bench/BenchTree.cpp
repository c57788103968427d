/*
 * Makes numbered file trees for benchmarks, times the system's find deleting from them, and clears
 * them away again. Work happens in a fresh directory from MakeWorkDir: RunConfinedIn runs the
 * caller's body in a forked child, and the parent removes the directory once the child has ended.
 * BuildTree derives names and places from running numbers alone, so one shape gives the same tree
 * each time. The clock readers return seconds that mean something only as differences.
 */
#include "BenchTree.h"

#include "Confine.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace {

// Patterns in a shape's matching list must not cover these, or the count that BuildTree returns
// would be too low.
const std::vector<std::string> kKeptExtensions = {".cpp", ".h", ".txt", ".md",   ".json",
                                                  ".py",  ".c", ".hpp", ".cmake"};

void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
        Fail("mkdir " + path);
    }
}

// With FTW_DEPTH a directory arrives as FTW_DP after its contents, so rmdir finds it empty. A
// result of -1 stops the walk with errno still set for RemoveTree.
int RemoveEntry(const char* path, const struct stat*, int type, FTW*) {
    return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

double Seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

} // namespace

// Reads errno, so call it before anything else can change it.
void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

bool TakeTreeOption(const std::string& arg, const char* value, TreeOptions& opt) {
    if (arg == "--files") {
        opt.shape.files = std::atol(value);
    } else if (arg == "--dirs") {
        opt.shape.dirs = std::atol(value);
    } else if (arg == "--repeats") {
        opt.repeats = std::atoi(value);
    } else if (arg == "--base") {
        opt.base = value;
    } else {
        return false;
    }
    return true;
}

void CheckTreeOptions(const TreeOptions& opt) {
    if (opt.shape.files < 0 || opt.shape.dirs < 0 || opt.repeats < 1) {
        throw std::runtime_error("counts must not be negative and repeats at least 1");
    }
}

std::string MakeWorkDir(std::string base, const char* prefix) {
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string work = base + "/" + prefix + "-XXXXXX";
    if (mkdtemp(work.data()) == nullptr) {
        Fail("mkdtemp " + work);
    }
    return work;
}

long BuildTree(const std::string& root, const TreeShape& shape) {
    MakeDir(root);
    std::vector<std::string> dirs;
    dirs.reserve(static_cast<size_t>(shape.dirs));
    // The smallest number whose square reaches the directory count: 10 directories give 4 modules,
    // and the other 6 go one level below them, src4 and src8 in module0.
    long top = 1;
    while (top * top < shape.dirs) {
        ++top;
    }
    char name[64];
    for (long i = 0; i < shape.dirs && i < top; ++i) {
        std::snprintf(name, sizeof name, "/module%ld", i);
        dirs.push_back(root + name);
        MakeDir(dirs.back());
    }
    for (long i = top; i < shape.dirs; ++i) {
        std::snprintf(name, sizeof name, "/src%ld", i);
        dirs.push_back(dirs[static_cast<size_t>(i % top)] + name);
        MakeDir(dirs.back());
    }
    // Creating the files is most of the set-up time: spread it over a few threads, each making
    // the files of its own share of the numbers.
    const auto makeFiles = [&](long first, long step) {
        char file[64];
        // Each thread steps through its own numbers (thread 3 of 8 makes 3, 11, 19), so no two
        // make the same file, and the shared directory list is only read.
        for (long i = first; i < shape.files; i += step) {
            std::string path = dirs.empty() ? root : dirs[static_cast<size_t>(i) % dirs.size()];
            std::snprintf(file, sizeof file, "/file%ld", i);
            path += file;
            // Every tenth file matches, taking the patterns in turn: with two patterns, file 30
            // takes index 3 % 2 = 1. substr(1) drops the leading character, so "*.obj" gives
            // "/file30.obj"; an empty pattern would throw.
            if (i % 10 == 0 && !shape.matching.empty()) {
                path +=
                    shape.matching[static_cast<size_t>(i / 10) % shape.matching.size()].substr(1);
            } else {
                path += kKeptExtensions[static_cast<size_t>(i) % kKeptExtensions.size()];
            }
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                return path;
            }
            close(fd);
        }
        return std::string();
    };
    const long threads = 8;
    std::vector<std::future<std::string>> done;
    for (long t = 0; t < threads; ++t) {
        done.push_back(std::async(std::launch::async, makeFiles, t, threads));
    }
    std::string failed;
    for (auto& d : done) {
        const std::string path = d.get();
        if (failed.empty()) {
            failed = path;
        }
    }
    if (!failed.empty()) {
        // Not through Fail: errno belongs to each thread, so the failed open's code is not visible
        // here.
        throw std::runtime_error("cannot create " + failed);
    }
    // Rounded up, since file 0 matches too: 25 files give 3, numbers 0, 10 and 20.
    return shape.matching.empty() ? 0 : (shape.files + 9) / 10;
}

void RemoveTree(const std::string& root) {
    // FTW_PHYS removes a symbolic link itself and never enters its target. A root that is already
    // gone counts as removed.
    if (nftw(root.c_str(), RemoveEntry, 64, FTW_PHYS | FTW_DEPTH) != 0 && errno != ENOENT) {
        Fail("remove " + root);
    }
}

long CountFiles(const std::string& root) {
    // Static because nftw takes a plain function pointer, which cannot capture; two counts must
    // therefore not run at once.
    static long count;
    count = 0;
    nftw(
        root.c_str(),
        [](const char*, const struct stat*, int type, FTW*) {
            if (type != FTW_D && type != FTW_DP && type != FTW_DNR) {
                ++count;
            }
            return 0;
        },
        64, FTW_PHYS);
    return count;
}

Timing TimeFind(const std::string& root, const std::vector<std::string>& patterns,
                const std::string& printTo) {
    std::vector<std::string> args = {"find", root, "-type", "f", "("};
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (i > 0) {
            args.push_back("-o");
        }
        args.push_back("-name");
        args.push_back(patterns[i]);
    }
    args.push_back(")");
    if (!printTo.empty()) {
        args.push_back("-print");
    }
    // find evaluates from left to right, so -delete has to follow the tests; placed before them,
    // it would delete everything.
    args.push_back("-delete");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change until find is spawned.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const double start = WallNow();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!printTo.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, printTo.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0666);
    }
    const int rc = posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error code instead of setting errno, which Fail reads.
        errno = rc;
        Fail("spawn find");
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. A non-zero exit throws, so an incomplete deletion
    // yields no timing.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("find did not run through");
    }
    return {WallNow() - start, Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
            Seconds(usage.ru_utime)};
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double WallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThreadUserNow() {
    rusage usage{};
    // Counts the calling thread only; work handed to other threads does not show.
    getrusage(RUSAGE_THREAD, &usage);
    return Seconds(usage.ru_utime);
}

double ThreadCpuNow() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

int RunConfinedIn(const std::string& work, const char* program, const std::function<int()>& body) {
    // Text still buffered at the fork would be printed by both processes.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        Fail("fork");
    }
    if (child == 0) {
        int rc = 1;
        try {
            if (!testtree::ConfineChangesTo({work})) {
                std::fprintf(stderr, "note: Landlock unavailable, %s runs unconfined\n", program);
            }
            rc = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
        }
        std::fflush(stdout);
        // Skips the exit handlers and static destructors inherited from the parent; it flushes no
        // streams either, hence the fflush before it.
        _exit(rc);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RemoveTree(work);
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace bench
