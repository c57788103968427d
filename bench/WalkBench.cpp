// Times the cleaning walk against find(1) doing the same deletions on an identical tree.
//
//   walk-bench [--files N] [--dirs N] [--repeats N] [--base DIR]
//
// Each repeat builds two identical trees, cleans one with the walk and the other with
// `find DIR -type f ( -name P1 -o ... ) -delete`, and times only the cleaning. The last line is
// "ratio walk/find: X.XX" (medians).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTree.h"
#include "CLog.h"
#include "CleanDirectory.h"
#include "RuleList.h"
#include "TickedRules.h"

namespace {

const std::vector<std::string> kFilePatterns = {"*.obj", "*.tds", "*.ini",  "*.cfg",
                                                "*.bak", "*.log", "*.cgl",  "*.exe",
                                                "*.dll", "*.lib", "*.local"};

double timeWalk(const std::string& root, const RuleList& dirs, const RuleList& files) {
    return bench::TimeHere([&] { CleanDirectory(root + "/*.*", dirs, files); }).wall;
}

bench::TreeOptions parseOptions(int argc, char** argv) {
    bench::TreeOptions opt;
    opt.shape = {200000, 10000, kFilePatterns};
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            throw std::runtime_error("missing value for " + arg);
        }
        if (!bench::TakeTreeOption(arg, argv[i + 1], opt)) {
            throw std::runtime_error("unknown option " + arg + " (" + bench::kTreeUsage + ")");
        }
    }
    bench::CheckTreeOptions(opt);
    return opt;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const bench::TreeOptions opt = parseOptions(argc, argv);
        const std::string work = bench::MakeWorkDir(opt.base, "walk-bench");
        // Only the walk's own tree may change, whatever the walk does.
        return bench::RunConfinedIn(work, "walk-bench", [&] {
            // No log file and no receiver: each report is formatted and dropped.
            CLog::Instance()->SetFile("");
            const testtree::TickedRules dirRules({});
            const testtree::TickedRules fileRules(kFilePatterns);

            std::printf("%ld files in %ld directories, %d repeats, in %s\n", opt.shape.files,
                        opt.shape.dirs, opt.repeats, work.c_str());
            std::vector<double> walkTimes;
            std::vector<double> findTimes;
            for (int r = 0; r < opt.repeats; ++r) {
                const std::string walkTree = work + "/walk";
                const std::string findTree = work + "/find";
                const long matching = bench::BuildTree(walkTree, opt.shape);
                bench::BuildTree(findTree, opt.shape);
                sync();

                // Alternate which one goes first, so that neither always meets the other's
                // write-back.
                double walk = 0;
                double find = 0;
                if (r % 2 == 0) {
                    walk = timeWalk(walkTree, dirRules, fileRules);
                    sync();
                    find = bench::TimeFind(findTree, kFilePatterns).wall;
                } else {
                    find = bench::TimeFind(findTree, kFilePatterns).wall;
                    sync();
                    walk = timeWalk(walkTree, dirRules, fileRules);
                }

                const long leftWalk = bench::CountFiles(walkTree);
                const long leftFind = bench::CountFiles(findTree);
                if (leftWalk != opt.shape.files - matching || leftFind != leftWalk) {
                    throw std::runtime_error("trees differ after cleaning: walk left " +
                                             std::to_string(leftWalk) + ", find left " +
                                             std::to_string(leftFind));
                }
                std::printf("repeat %d: walk %.3f s, find %.3f s (%ld files deleted each)\n", r + 1,
                            walk, find, matching);
                walkTimes.push_back(walk);
                findTimes.push_back(find);
                bench::RemoveTree(walkTree);
                bench::RemoveTree(findTree);
            }
            CLog::Destroy();

            const double walk = bench::Median(walkTimes);
            const double find = bench::Median(findTimes);
            std::printf("median walk: %.3f s\n", walk);
            std::printf("median find: %.3f s\n", find);
            std::printf("ratio walk/find: %.2f\n", find > 0 ? walk / find : 0.0);
            return 0;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "walk-bench: %s\n", e.what());
        return 1;
    }
}
