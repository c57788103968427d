// Times the cleaning walk against find(1) doing the same deletions on an identical tree.
//
//   walk-bench [--files N] [--dirs N] [--repeats N] [--base DIR]
//
// Each repeat builds two identical trees, cleans one with the walk and the other with
// `find DIR -type f ( -name P1 -o ... ) -delete`, and times only the cleaning. The last line is
// "ratio walk/find: X.XX" (medians).

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "CLog.h"
#include "CleanDirectory.h"
#include "RuleList.h"

extern char** environ;

namespace {

const std::vector<std::string> kFilePatterns = {"*.obj", "*.tds", "*.ini",  "*.cfg",
                                                "*.bak", "*.log", "*.cgl",  "*.exe",
                                                "*.dll", "*.lib", "*.local"};
const std::vector<std::string> kKeptExtensions = {".cpp", ".h", ".txt", ".md",   ".json",
                                                  ".py",  ".c", ".hpp", ".cmake"};

class FixedRuleList : public RuleList {
public:
    explicit FixedRuleList(std::vector<std::string> items) : items(std::move(items)) {}
    int ItemCount() const override { return static_cast<int>(items.size()); }
    bool Checked(int) const override { return true; }
    std::string ItemText(int index) const override { return items[index]; }

private:
    std::vector<std::string> items;
};

struct Options {
    long files = 200000;
    long dirs = 10000;
    int repeats = 5;
    std::string base;
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void makeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
        fail("mkdir " + path);
    }
}

// A tree of `dirs` directories below `root` (two levels: about sqrt(dirs) at the top, the rest
// spread below them) holding `files` empty files; one file in ten gets a matching extension.
// Returns how many files match.
long buildTree(const std::string& root, const Options& opt) {
    makeDir(root);
    std::vector<std::string> dirs;
    dirs.reserve(static_cast<size_t>(opt.dirs));
    long top = 1;
    while (top * top < opt.dirs) {
        ++top;
    }
    char name[64];
    for (long i = 0; i < opt.dirs && i < top; ++i) {
        std::snprintf(name, sizeof name, "/module%ld", i);
        dirs.push_back(root + name);
        makeDir(dirs.back());
    }
    for (long i = top; i < opt.dirs; ++i) {
        std::snprintf(name, sizeof name, "/src%ld", i);
        dirs.push_back(dirs[static_cast<size_t>(i % top)] + name);
        makeDir(dirs.back());
    }
    long matching = 0;
    for (long i = 0; i < opt.files; ++i) {
        const std::string& dir = dirs.empty() ? root : dirs[static_cast<size_t>(i) % dirs.size()];
        std::string path = dir;
        std::snprintf(name, sizeof name, "/file%ld", i);
        path += name;
        if (i % 10 == 0) {
            path += kFilePatterns[static_cast<size_t>(i / 10) % kFilePatterns.size()].substr(1);
            ++matching;
        } else {
            path += kKeptExtensions[static_cast<size_t>(i) % kKeptExtensions.size()];
        }
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            fail("create " + path);
        }
        close(fd);
    }
    return matching;
}

int removeEntry(const char* path, const struct stat*, int type, FTW*) {
    return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

void removeTree(const std::string& root) {
    if (nftw(root.c_str(), removeEntry, 64, FTW_PHYS | FTW_DEPTH) != 0 && errno != ENOENT) {
        fail("remove " + root);
    }
}

long countFiles(const std::string& root) {
    static long count;
    count = 0;
    nftw(
        root.c_str(),
        [](const char*, const struct stat*, int type, FTW*) {
            if (type == FTW_F || type == FTW_SL) {
                ++count;
            }
            return 0;
        },
        64, FTW_PHYS);
    return count;
}

using Clock = std::chrono::steady_clock;

double timeWalk(const std::string& root, const RuleList& dirs, const RuleList& files) {
    const auto start = Clock::now();
    CleanDirectory(root + "/*.*", dirs, files);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double timeFind(const std::string& root) {
    std::vector<std::string> args = {"find", root, "-type", "f", "("};
    for (size_t i = 0; i < kFilePatterns.size(); ++i) {
        if (i > 0) {
            args.push_back("-o");
        }
        args.push_back("-name");
        args.push_back(kFilePatterns[i]);
    }
    args.push_back(")");
    args.push_back("-delete");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "find", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        errno = rc;
        fail("spawn find");
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("find did not run through");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Options parseOptions(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            throw std::runtime_error("missing value for " + arg);
        }
        if (arg == "--files") {
            opt.files = std::atol(value);
        } else if (arg == "--dirs") {
            opt.dirs = std::atol(value);
        } else if (arg == "--repeats") {
            opt.repeats = std::atoi(value);
        } else if (arg == "--base") {
            opt.base = value;
        } else {
            throw std::runtime_error("unknown option " + arg +
                                     " (--files N --dirs N --repeats N --base DIR)");
        }
        ++i;
    }
    if (opt.files < 0 || opt.dirs < 0 || opt.repeats < 1) {
        throw std::runtime_error("counts must not be negative and repeats at least 1");
    }
    return opt;
}

} // namespace

int main(int argc, char** argv) {
    try {
        Options opt = parseOptions(argc, argv);
        std::string base = opt.base;
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        std::string work = base + "/walk-bench-XXXXXX";
        if (mkdtemp(work.data()) == nullptr) {
            fail("mkdtemp " + work);
        }

        // No log file and no receiver: each report is formatted and dropped.
        CLog::Instance()->SetFile("");
        const FixedRuleList dirRules({});
        const FixedRuleList fileRules(kFilePatterns);

        std::printf("%ld files in %ld directories, %d repeats, in %s\n", opt.files, opt.dirs,
                    opt.repeats, work.c_str());
        std::vector<double> walkTimes;
        std::vector<double> findTimes;
        for (int r = 0; r < opt.repeats; ++r) {
            const std::string walkTree = work + "/walk";
            const std::string findTree = work + "/find";
            const long matching = buildTree(walkTree, opt);
            buildTree(findTree, opt);
            sync();

            // Alternate which one goes first, so that neither always meets the other's
            // write-back.
            double walk = 0;
            double find = 0;
            if (r % 2 == 0) {
                walk = timeWalk(walkTree, dirRules, fileRules);
                sync();
                find = timeFind(findTree);
            } else {
                find = timeFind(findTree);
                sync();
                walk = timeWalk(walkTree, dirRules, fileRules);
            }

            const long leftWalk = countFiles(walkTree);
            const long leftFind = countFiles(findTree);
            if (leftWalk != opt.files - matching || leftFind != leftWalk) {
                throw std::runtime_error("trees differ after cleaning: walk left " +
                                         std::to_string(leftWalk) + ", find left " +
                                         std::to_string(leftFind));
            }
            std::printf("repeat %d: walk %.3f s, find %.3f s (%ld files deleted each)\n", r + 1,
                        walk, find, matching);
            walkTimes.push_back(walk);
            findTimes.push_back(find);
            removeTree(walkTree);
            removeTree(findTree);
        }
        rmdir(work.c_str());
        CLog::Destroy();

        const double walk = median(walkTimes);
        const double find = median(findTimes);
        std::printf("median walk: %.3f s\n", walk);
        std::printf("median find: %.3f s\n", find);
        std::printf("ratio walk/find: %.2f\n", find > 0 ? walk / find : 0.0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "walk-bench: %s\n", e.what());
        return 1;
    }
}
