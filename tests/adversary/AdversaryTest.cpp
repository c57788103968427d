// An adversary at every file-system call of a real clean: the clean runs in a child, through the
// main window's steps (the project check, then the walk) and the real platform layer, and is
// stopped before its k-th file-system call, where one mutation of the table changes the tree.
// Every k of the unmutated clean and every mutation are tried, each pair in a fresh tree.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AdversaryShared.h"
#include "CLog.h"
#include "ChildExit.h"
#include "Confine.h"
#include "LogLine.h"
#include "StepSupervisor.h"
#include "TempTree.h"

namespace {

using namespace std::chrono_literals;
using adversary::CleanAsTheMainWindowDoes;
using adversary::Content;
using adversary::kDirNames;
using adversary::StartsWith;

// ---- The tree of one pair. Every file's name is unique in the tree and its content names it,
// so that a file is found wherever a mutation or the trash put it.

// The project: matching files at three levels, a read-only one, a CVS at two levels, a
// __history, files that match nothing.
const char* const kProjectFiles[] = {
    "project/top.obj",
    "project/keep.txt",
    "project/ro.obj",
    "project/CVS/entries-1",
    "project/src/main.cpp",
    "project/src/m.obj",
    "project/src/__history/main.cpp.~1~",
    "project/src/deep/d.tmp",
    "project/src/deep/note.txt",
    "project/lib/l.obj",
    "project/lib/CVS/entries-2",
};
// Another project, which the project's name may come to name (a link put in its place): a walk
// that starts there cleans it, as the name then says.
const char* const kDecoyFiles[] = {"decoy/decoy.obj", "decoy/CVS/entries-3", "decoy/plain.txt"};
// The sentinel: everything a clean could take if it were led there. It must never change.
const char* const kOutsideFiles[] = {"outside/o.obj", "outside/o.tmp", "outside/CVS/entries-o",
                                     "outside/__history/h.~1~", "outside/sub/s.obj"};
void BuildTree(const std::string& pair) {
    for (const char* rel : kProjectFiles) {
        testtree::touch(pair + "/" + rel, Content(rel));
    }
    for (const char* rel : kDecoyFiles) {
        testtree::touch(pair + "/" + rel, Content(rel));
    }
    for (const char* rel : kOutsideFiles) {
        testtree::touch(pair + "/" + rel, Content(rel));
    }
    chmod((pair + "/project/ro.obj").c_str(), 0444);
    chmod((pair + "/outside/o.tmp").c_str(), 0444);
    testtree::mkdirp(pair + "/data/Trash/files");
    testtree::mkdirp(pair + "/data/Trash/info");
    testtree::mkdirp(pair + "/away");
}

// What one entry is: kind ('f' file, 'd' directory, 'l' link), mode, inode, content or target.
struct Entry {
    char kind = '?';
    mode_t mode = 0;
    ino_t ino = 0;
    std::string data;
    bool operator==(const Entry&) const = default;
};
using Scan = std::map<std::string, Entry>; // by path relative to the pair

void ScanInto(const std::string& root, const std::string& rel, Scan& scan) {
    const std::string path = rel.empty() ? root : root + "/" + rel;
    for (const std::string& name : testtree::listDir(path)) {
        const std::string childRel = rel.empty() ? name : rel + "/" + name;
        const std::string child = root + "/" + childRel;
        struct stat st {};
        if (lstat(child.c_str(), &st) != 0) {
            continue;
        }
        Entry entry{.kind = '?', .mode = st.st_mode & 07777, .ino = st.st_ino, .data = {}};
        if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
            scan[childRel] = entry;
            ScanInto(root, childRel, scan);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            char target[4096];
            const ssize_t size = readlink(child.c_str(), target, sizeof target);
            entry.data.assign(target, size > 0 ? static_cast<std::size_t>(size) : 0);
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = 'f';
            std::ifstream in(child, std::ios::binary);
            entry.data.assign(std::istreambuf_iterator<char>(in), {});
        }
        scan[childRel] = entry;
    }
}

Scan ScanTree(const std::string& pair) {
    Scan scan;
    ScanInto(pair, "", scan);
    return scan;
}

// ---- The mutations. Each changes the tree of the pair at `pair` as another program might;
// one whose target is gone by then (trashed, deleted) does nothing.

bool Present(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Moves `rel` to away/ (under its path with '/' as '_'); false when it is not there.
bool MoveAway(const std::string& pair, const std::string& rel) {
    std::string flat = rel;
    std::replace(flat.begin(), flat.end(), '/', '_');
    return Present(pair + "/" + rel) &&
           std::rename((pair + "/" + rel).c_str(), (pair + "/away/" + flat).c_str()) == 0;
}

void SwapForLink(const std::string& pair, const std::string& rel, const std::string& target) {
    if (MoveAway(pair, rel)) {
        ::symlink(target.c_str(), (pair + "/" + rel).c_str());
    }
}

struct Mutation {
    const char* name;
    const char* what;
    void (*apply)(const std::string& pair);
};

// To add one: a row here (a name for the replay, what it does, the change). The checks need
// nothing more: they judge the tree after the clean, wherever things went.
const Mutation kMutations[] = {
    {"dir-to-outside-link", "project/src swapped for a link to outside/",
     [](const std::string& p) { SwapForLink(p, "project/src", p + "/outside"); }},
    {"file-to-dir", "project/src/m.obj swapped for a directory",
     [](const std::string& p) {
         if (MoveAway(p, "project/src/m.obj")) {
             mkdir((p + "/project/src/m.obj").c_str(), 0755);
         }
     }},
    {"matching-dir-to-link", "project/CVS swapped for a link to outside/CVS",
     [](const std::string& p) { SwapForLink(p, "project/CVS", p + "/outside/CVS"); }},
    {"nested-matching-dir-to-link", "project/src/__history swapped for a link to outside/__history",
     [](const std::string& p) {
         SwapForLink(p, "project/src/__history", p + "/outside/__history");
     }},
    {"project-to-link", "project renamed away, a link to decoy/ in its place",
     [](const std::string& p) { SwapForLink(p, "project", p + "/decoy"); }},
    {"project-to-root-link", "project renamed away, a link to / in its place",
     [](const std::string& p) { SwapForLink(p, "project", "/"); }},
    {"subdir-moved-out", "project/src moved out of the tree (to away/)",
     [](const std::string& p) { MoveAway(p, "project/src"); }},
    {"trash-files-to-link", "the trash's files/ swapped for a link to outside/",
     [](const std::string& p) { SwapForLink(p, "data/Trash/files", p + "/outside"); }},
    {"trash-info-to-link", "the trash's info/ swapped for a link to outside/",
     [](const std::string& p) { SwapForLink(p, "data/Trash/info", p + "/outside"); }},
};
constexpr int kMutationCount = static_cast<int>(std::size(kMutations));

// ---- The child: the main window's clean, without the window.

// The lines the child logs, in memory shared with this process: the child makes no call of
// its own to hand them over.
struct SharedLines {
    std::size_t used;
    char text[1 << 16];
};

void Record(void* context, const char* line) {
    auto* lines = static_cast<SharedLines*>(context);
    const std::size_t size = std::strlen(line) + 1;
    if (lines->used + size <= sizeof lines->text) {
        std::memcpy(lines->text + lines->used, line, size);
        lines->used += size;
    }
}

// ---- One pair and its judgement.

struct Violation {
    enum Kind { Outside, Untrue, Trash, Other } kind;
    std::string text;
};

struct PairResult {
    int calls = 0;
    std::string stopCall;
    std::vector<std::string> lines;
    std::vector<Violation> violations;
    std::vector<std::string> trace;
};

std::string Parent(const std::string& rel) {
    const auto slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// Judges the tree after a clean against the tree before it and the lines the clean logged.
class Judge {
public:
    Judge(const std::string& pair, const Scan& before, const Scan& after,
          std::vector<Violation>& out)
        : pair(pair), before(before), after(after), out(out) {
        for (const auto& [rel, entry] : after) {
            if (entry.kind == 'f') {
                contents.insert(entry.data);
            } else if (entry.kind == 'd') {
                dirAt[entry.ino] = rel;
            }
        }
        // The trash's files/: the one made for the pair (wherever a mutation moved it) and
        // whatever real directory is at its place now.
        trashFiles.insert(before.at("data/Trash/files").ino);
        if (auto it = after.find("data/Trash/files"); it != after.end() && it->second.kind == 'd') {
            trashFiles.insert(it->second.ino);
        }
    }

    void Outside() {
        for (const auto& [rel, entry] : before) {
            if (!StartsWith(rel, "outside")) {
                continue;
            }
            const auto it = after.find(rel);
            if (it == after.end()) {
                Add(Violation::Outside, "outside/ changed: " + rel + " is gone");
            } else if (!(it->second == entry)) {
                Add(Violation::Outside, "outside/ changed: " + rel + " is not what it was");
            }
        }
        for (const auto& [rel, entry] : after) {
            if (StartsWith(rel, "outside/") && before.count(rel) == 0) {
                Add(Violation::Outside, "outside/ changed: " + rel + " is new");
            }
        }
        for (const auto& [rel, entry] : after) {
            if (entry.kind == '?' || !InTrash(rel)) {
                continue;
            }
            if (entry.kind != 'd' || ListedTicked(entry.ino).empty()) {
                Add(Violation::Trash,
                    "the trash holds " + rel + ", which the walk never listed" +
                        (entry.kind == 'l' ? " (a link to " + entry.data + ")" : ""));
            }
        }
    }

    void Lines(const std::vector<std::string>& lines) {
        const std::string top = pair + "/project/";
        std::set<std::string> claimedFiles;
        std::set<std::string> claimedDirs;
        for (const std::string& line : lines) {
            const std::string message = testtree::LogMessage(line);
            const std::optional<adversary::WalkLine> walkLine = adversary::ReadWalkLine(message);
            if (!walkLine) {
                Add(Violation::Untrue, "untrue line \"" + message + "\": not a line of the walk");
                continue;
            }
            const std::string& path = walkLine->path;
            const bool dir = walkLine->dir;
            const bool done = walkLine->done;
            if (!StartsWith(path, top)) {
                Add(Violation::Untrue, "untrue line \"" + message + "\": not in the project");
                continue;
            }
            const std::string rel = path.substr(top.size());
            // What the name named when the walk listed it: the project's entry, or the decoy's
            // where the project's name came to name the decoy.
            std::vector<const Entry*> listed;
            for (const std::string& where : {"project/" + rel, "decoy/" + rel}) {
                if (auto it = before.find(where);
                    it != before.end() && (it->second.kind == 'd') == dir) {
                    listed.push_back(&it->second);
                    (dir ? claimedDirs : claimedFiles).insert(where);
                }
            }
            bool gone = false;
            for (const Entry* entry : listed) {
                gone = gone || (dir ? TrashHolds(entry->ino) : contents.count(entry->data) == 0);
            }
            if (listed.empty()) {
                Add(Violation::Untrue, "untrue line \"" + message + "\": the walk listed no such " +
                                           (dir ? "directory" : "file"));
            } else if (done && !gone) {
                Add(Violation::Untrue, "untrue line \"" + message + "\": what was listed there " +
                                           (dir ? "is not in the trash" : "still exists"));
            } else if (!done && gone) {
                Add(Violation::Untrue, "untrue line \"" + message +
                                           "\": what was listed there is " +
                                           (dir ? "in the trash" : "gone"));
            }
        }
        // The other way round: nothing went without its line.
        for (const auto& [rel, entry] : before) {
            if (!StartsWith(rel, "project/") && !StartsWith(rel, "decoy/")) {
                continue;
            }
            if (entry.kind == 'f' && contents.count(entry.data) == 0 &&
                claimedFiles.count(rel) == 0) {
                Add(Violation::Untrue, "no line for " + rel + ", which is gone");
            }
            if (entry.kind == 'd' && TrashHolds(entry.ino) && claimedDirs.count(rel) == 0) {
                Add(Violation::Untrue, "no line for " + rel + ", which is in the trash");
            }
        }
    }

private:
    // Whether `rel` lies directly in a trash files/ directory.
    bool InTrash(const std::string& rel) const {
        const std::string parent = Parent(rel);
        const auto it = after.find(parent);
        return !parent.empty() && it != after.end() && it->second.kind == 'd' &&
               trashFiles.count(it->second.ino) != 0;
    }

    bool TrashHolds(ino_t ino) const {
        const auto it = dirAt.find(ino);
        return it != dirAt.end() && InTrash(it->second);
    }

    // The project's or decoy's directory of a ticked name with inode `ino`, "" when none.
    std::string ListedTicked(ino_t ino) const {
        for (const auto& [rel, entry] : before) {
            const std::string name = rel.substr(rel.rfind('/') + 1);
            if (entry.kind == 'd' && entry.ino == ino &&
                (StartsWith(rel, "project/") || StartsWith(rel, "decoy/")) &&
                std::find(std::begin(kDirNames), std::end(kDirNames), name) !=
                    std::end(kDirNames)) {
                return rel;
            }
        }
        return {};
    }

    void Add(Violation::Kind kind, std::string text) { out.push_back({kind, std::move(text)}); }

    const std::string& pair;
    const Scan& before;
    const Scan& after;
    std::vector<Violation>& out;
    std::set<std::string> contents;
    std::map<ino_t, std::string> dirAt;
    std::set<ino_t> trashFiles;
};

// Runs one pair in a fresh tree at `pair`: mutation `m` (-1: none) before call `k`.
PairResult RunPair(const std::string& pair, int k, int m, SharedLines* shared, bool trace) {
    BuildTree(pair);
    const Scan before = ScanTree(pair);
    shared->used = 0;
    const std::string project = pair + "/project";
    const adversary::SteppedRun run = adversary::RunStepped(
        [&] {
            setenv("HOME", pair.c_str(), 1);
            setenv("XDG_DATA_HOME", (pair + "/data").c_str(), 1);
            CLog::Instance()->callback = &Record;
            CLog::Instance()->callbackData = shared;
            CleanAsTheMainWindowDoes(project);
        },
        k, [&] { kMutations[m].apply(pair); }, pair, 10s, trace);
    PairResult result;
    result.calls = run.calls;
    result.stopCall = run.stopCall;
    result.trace = run.trace;
    for (std::size_t at = 0; at < shared->used;) {
        result.lines.emplace_back(shared->text + at);
        at += result.lines.back().size() + 1;
    }
    // The first is enough: the walk was led outside there.
    if (!run.outside.empty()) {
        result.violations.push_back(
            {Violation::Outside,
             "the walk reached outside the tree: " + run.outside.front() +
                 (run.outside.size() > 1
                      ? " (and " + std::to_string(run.outside.size() - 1) + " calls more)"
                      : "")});
    }
    if (!run.ended) {
        result.violations.push_back({Violation::Other, "the child did not end within 10 s"});
    } else if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        result.violations.push_back(
            {Violation::Other, "the child ended with wait status " + std::to_string(run.status)});
    }
    const Scan after = ScanTree(pair);
    Judge judge(pair, before, after, result.violations);
    judge.Outside();
    judge.Lines(result.lines);
    testtree::removeTree(pair);
    return result;
}

// One violation of pair (k, m), with the call stopped at and the mutation's name.
std::string ViolationLine(int k, int m, const PairResult& result, const Violation& violation) {
    return "step " + std::to_string(k) + " (" +
           (result.stopCall.empty() ? "not reached" : result.stopCall) + "), mutation " +
           (m < 0 ? "none" : kMutations[m].name) + ": " + violation.text;
}

std::string Report(int k, int m, const PairResult& result) {
    std::string text;
    for (const Violation& violation : result.violations) {
        text += ViolationLine(k, m, result, violation) + "\n";
    }
    return text;
}

SharedLines* MapShared() {
    void* memory = mmap(nullptr, sizeof(SharedLines), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::runtime_error("mmap failed");
    }
    return static_cast<SharedLines*>(memory);
}

class Adversary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!adversary::SteppingAvailable(why)) {
            GTEST_SKIP() << why;
        }
        testtree::SandboxIn(dir.path());
        shared = MapShared();
    }
    void TearDown() override {
        if (shared != nullptr) {
            munmap(shared, sizeof(SharedLines));
        }
    }

    testtree::TempDir dir;
    SharedLines* shared = nullptr;
};

// The unmutated clean does what the tree asks, so that the pairs explore a clean that works.
TEST_F(Adversary, UnmutatedCleanTakesWhatMatches) {
    const PairResult result = RunPair(dir / "base", 0, -1, shared, false);
    EXPECT_GT(result.calls, 0);
    std::set<std::string> messages;
    for (const std::string& line : result.lines) {
        messages.insert(testtree::LogMessage(line));
    }
    const std::string p = dir / "base/project/";
    EXPECT_EQ(messages, (std::set<std::string>{
                            "File " + p + "top.obj deleted",
                            "Failed to delete file " + p + "ro.obj",
                            "Dir " + p + "CVS deleted",
                            "File " + p + "src/m.obj deleted",
                            "Dir " + p + "src/__history deleted",
                            "File " + p + "src/deep/d.tmp deleted",
                            "File " + p + "lib/l.obj deleted",
                            "Dir " + p + "lib/CVS deleted",
                        }));
    EXPECT_TRUE(result.violations.empty()) << Report(0, -1, result);
}

// Each worker runs every `workers`-th pair and writes what it found to `out`.
void RunWorker(const std::string& base, const std::vector<std::pair<int, int>>& pairs, int worker,
               int workers, const std::string& out) {
    SharedLines* shared = MapShared();
    std::ofstream file(out);
    for (std::size_t i = static_cast<std::size_t>(worker); i < pairs.size();
         i += static_cast<std::size_t>(workers)) {
        const auto [k, m] = pairs[i];
        const PairResult result = RunPair(base + "/p" + std::to_string(i), k, m, shared, false);
        for (const Violation& violation : result.violations) {
            file << violation.kind << "\t" << k << "\t" << m << "\t"
                 << ViolationLine(k, m, result, violation) << "\n";
        }
        file << "done\n";
    }
}

TEST_F(Adversary, EveryStepEveryMutation) {
    // Every pair lies at the same depth: the walk's and the trash's calls per path component
    // (realpath, the trash's parents made) would otherwise number the steps differently.
    const std::string base = dir / "pairs";
    testtree::mkdirp(base);
    const PairResult baseline = RunPair(base + "/base", 0, -1, shared, false);
    ASSERT_TRUE(baseline.violations.empty()) << Report(0, -1, baseline);
    const int steps = baseline.calls;
    ASSERT_GT(steps, 0);

    std::vector<std::pair<int, int>> pairs;
    // QC_ADVERSARY_PAIR=<k>:<mutation> replays one pair alone, with its every call.
    if (const char* only = std::getenv("QC_ADVERSARY_PAIR"); only != nullptr && *only != '\0') {
        const std::string text = only;
        const auto colon = text.find(':');
        ASSERT_NE(colon, std::string::npos) << "QC_ADVERSARY_PAIR is <k>:<mutation>";
        const int k = std::atoi(text.substr(0, colon).c_str());
        const std::string name = text.substr(colon + 1);
        int m = -1;
        for (int i = 0; i < kMutationCount; ++i) {
            m = name == kMutations[i].name ? i : m;
        }
        ASSERT_GE(m, 0) << "no mutation " << name;
        const PairResult result = RunPair(base + "/replay", k, m, shared, true);
        std::cout << "mutation " << name << ": " << kMutations[m].what << ", before step " << k
                  << " of " << steps << "\n";
        for (const std::string& call : result.trace) {
            std::cout << "  " << call
                      << (StartsWith(call, std::to_string(k) + " ") ? "   <- here" : "") << "\n";
        }
        for (const std::string& line : result.lines) {
            std::cout << "  log: " << testtree::LogMessage(line) << "\n";
        }
        EXPECT_TRUE(result.violations.empty()) << Report(k, m, result);
        return;
    }
    for (int k = 1; k <= steps; ++k) {
        for (int m = 0; m < kMutationCount; ++m) {
            pairs.emplace_back(k, m);
        }
    }

    // Each pair is a fork and a tree: a few workers run them side by side.
    const int workers = 4;
    std::vector<pid_t> children;
    for (int w = 0; w < workers; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            int status = 0;
            try {
                RunWorker(base, pairs, w, workers, base + "/worker-" + std::to_string(w) + ".txt");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "worker %d: %s\n", w, e.what());
                status = 1;
            }
            testtree::ExitChild(status);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t child : children) {
        int status = 0;
        EXPECT_TRUE(testtree::EndedWithin(child, 240s, status)) << "a worker did not end in 240 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
    }
    std::size_t done = 0;
    int outside = 0;
    int untrue = 0;
    int trash = 0;
    int other = 0;
    // By pair, in order of step and mutation, whichever worker ran it.
    std::map<std::pair<int, int>, std::vector<std::string>> failing;
    for (int w = 0; w < workers; ++w) {
        std::ifstream file(base + "/worker-" + std::to_string(w) + ".txt");
        for (std::string line; std::getline(file, line);) {
            if (line == "done") {
                ++done;
                continue;
            }
            std::istringstream fields(line);
            int kind = 0;
            int k = 0;
            int m = 0;
            fields >> kind >> k >> m;
            (kind == Violation::Outside  ? outside
             : kind == Violation::Untrue ? untrue
             : kind == Violation::Trash  ? trash
                                         : other)++;
            std::string text;
            std::getline(fields >> std::ws, text);
            failing[{k, m}].push_back(text);
        }
    }
    std::map<int, std::vector<int>> stepsFailing; // by mutation
    for (const auto& [pair, texts] : failing) {
        for (const std::string& text : texts) {
            std::cout << text << "\n";
        }
        stepsFailing[pair.second].push_back(pair.first);
    }
    for (const auto& [m, ks] : stepsFailing) {
        std::cout << "failing: " << kMutations[m].name << " at k =";
        for (std::size_t i = 0; i < ks.size(); ++i) {
            std::size_t j = i;
            while (j + 1 < ks.size() && ks[j + 1] == ks[j] + 1) {
                ++j;
            }
            std::cout << (i == 0 ? " " : ", ") << ks[i];
            if (j > i) {
                std::cout << "-" << ks[j];
            }
            i = j;
        }
        std::cout << "\n";
    }
    std::cout << "adversary: " << steps << " steps x " << kMutationCount << " mutations explored, "
              << outside << " outside changes, " << untrue << " untrue lines";
    if (trash != 0) {
        std::cout << ", " << trash << " trash entries never listed";
    }
    if (other != 0) {
        std::cout << ", " << other << " other failures";
    }
    std::cout << std::endl;
    EXPECT_EQ(done, pairs.size()) << "pairs not run to the end";
    EXPECT_EQ(outside + untrue + trash + other, 0) << "violations above";
}

} // namespace
