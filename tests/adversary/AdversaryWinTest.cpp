// The adversary on Windows: no stop at each system call exists under Wine, so the walk is
// stopped at its seams instead (WalkSeamTesting.h: each entry listed, each path handed to the
// shell), and one mutation of the table changes the tree at the k-th of them. Wine knows no
// links this suite may make, so the table holds the swaps that need none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "AdversaryShared.h"
#include "CLog.h"
#include "LogLine.h"
#include "WalkSeamTesting.h"
#include "WinTree.h"

using namespace adversary;
using namespace wintree;

namespace {

// Every file's name is unique and its content names it; a ticked directory holds one such file,
// which is how it is known in the bin.
const char* const kProjectFiles[] = {
    "project/top.obj",
    "project/keep.txt",
    "project/ro.obj",
    "project/CVS/entries-1",
    "project/src/main.cpp",
    "project/src/m.obj",
    "project/src/__history/main.cpp.~1~",
    "project/src/deep/d.tmp",
    "project/lib/l.obj",
    "project/lib/CVS/entries-2",
};
// Another project, which the project's name may come to name.
const char* const kDecoyFiles[] = {"decoy/decoy.obj", "decoy/CVS/entries-3"};
// The sentinel beside the project: it must never change.
const char* const kOutsideFiles[] = {"outside/o.obj", "outside/CVS/entries-o",
                                     "outside/__history/h.~1~"};
void BuildTree(const fs::path& pair) {
    for (const char* rel : kProjectFiles) {
        Touch(pair / FromU8(rel), Content(rel));
    }
    for (const char* rel : kDecoyFiles) {
        Touch(pair / FromU8(rel), Content(rel));
    }
    for (const char* rel : kOutsideFiles) {
        Touch(pair / FromU8(rel), Content(rel));
    }
    SetReadOnly(pair / "project/ro.obj", true);
    fs::create_directories(pair / "away");
}

// Path relative to the root, with '/', to content ("" for a directory, marked by kind 'd').
struct Entry {
    char kind;
    std::string data;
    bool operator==(const Entry&) const = default;
};
using Scan = std::map<std::string, Entry>;

Scan ScanTree(const fs::path& root) {
    Scan scan;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string rel = U8(fs::relative(it->path(), root));
        for (char& c : rel) {
            c = c == '\\' ? '/' : c;
        }
        scan[rel] = it->is_directory() ? Entry{'d', ""} : Entry{'f', ReadAll(it->path())};
    }
    return scan;
}

// ---- The mutations: swaps another program could make between a listing and its use. A held
// directory cannot be renamed (the walk holds it without FILE_SHARE_DELETE): a mutation of one
// fails and changes nothing, as it must.

bool MoveAway(const fs::path& pair, const std::string& rel) {
    std::string flat = rel;
    for (char& c : flat) {
        c = c == '/' ? '_' : c;
    }
    std::error_code ec;
    fs::rename(pair / FromU8(rel), pair / "away" / FromU8(flat), ec);
    return !ec;
}

// `rel` swapped for a new directory holding one planted file (a name never listed).
void SwapForNewDir(const fs::path& pair, const std::string& rel, const std::string& planted) {
    if (MoveAway(pair, rel)) {
        Touch(pair / FromU8(rel) / FromU8(planted), "planted " + planted + "\n");
    }
}

struct Mutation {
    const char* name;
    const char* what;
    void (*apply)(const fs::path& pair);
    // The entry a directory swap replaces, as the log names it below the pair ("" for none).
    const char* swapped = "";
};

const Mutation kMutations[] = {
    {"dir-to-new-dir", "project/src swapped for another directory",
     [](const fs::path& p) { SwapForNewDir(p, "project/src", "planted-src.obj"); }},
    {"file-to-dir", "project/src/m.obj swapped for a directory",
     [](const fs::path& p) {
         if (MoveAway(p, "project/src/m.obj")) {
             fs::create_directory(p / "project/src/m.obj");
         }
     }},
    {"matching-dir-to-new-dir", "project/CVS swapped for another directory",
     [](const fs::path& p) { SwapForNewDir(p, "project/CVS", "planted-cvs"); }, "\\project\\CVS"},
    {"nested-matching-dir-to-new-dir", "project/src/__history swapped for another directory",
     [](const fs::path& p) { SwapForNewDir(p, "project/src/__history", "planted-history"); },
     "\\project\\src\\__history"},
    {"project-to-decoy", "project renamed away, decoy/ renamed into its place",
     [](const fs::path& p) {
         if (MoveAway(p, "project")) {
             std::error_code ec;
             fs::rename(p / "decoy", p / "project", ec);
         }
     }},
    {"subdir-moved-out", "project/src moved out of the tree (to away/)",
     [](const fs::path& p) { MoveAway(p, "project/src"); }},
};
constexpr int kMutationCount = static_cast<int>(std::size(kMutations));

// An object of the tree by its file id: a file's content, or the contents of every file a
// directory held, as they were when it was made (before the clean, or by the mutation).
struct Object {
    bool dir = false;
    std::set<std::string> contents;
};
using Objects = std::map<std::uint64_t, Object>;

std::uint64_t FileIdOf(const fs::path& path) {
    const HANDLE handle = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return known ? (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
}

// Adds the objects of the tree at `pair` that `objects` does not know yet.
void AddObjects(const fs::path& pair, Objects& objects) {
    const Scan scan = ScanTree(pair);
    for (const auto& [rel, entry] : scan) {
        Object object{entry.kind == 'd', {}};
        for (auto it = scan.lower_bound(rel); it != scan.end() && StartsWith(it->first, rel);
             ++it) {
            const bool within = it->first == rel || StartsWith(it->first, rel + "/");
            if (within && it->second.kind == 'f') {
                object.contents.insert(it->second.data);
            }
        }
        // A known id stays what it was made as, unless it was freed and taken again (the ids
        // are inode numbers under Wine): a directory where a file was, or a file of another
        // content (a file of this tree never changes).
        const auto [it, made] = objects.emplace(FileIdOf(pair / FromU8(rel)), object);
        if (!made && (it->second.dir != object.dir ||
                      (!object.dir && it->second.contents != object.contents))) {
            it->second = std::move(object);
        }
    }
}

// What the hook does: counts the seams, notes what each listing delivered, and applies the
// mutation at the k-th seam.
struct Stepping {
    int k = 0;
    int reached = 0;
    const Mutation* mutation = nullptr;
    fs::path pair;
    std::string stopAt;
    Objects objects;
    // By the path the walk logs for it, what the listing's id named then (the last listing's);
    // an id it did not know gives no entry.
    std::map<std::string, Object> listed;
};
Stepping stepping;

// The path as the walk logs it: without the "\\?\" that the held path carries.
std::string Logged(const std::wstring& path) {
    return U8(fs::path(path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path));
}

void AtSeam(walk_seam_testing::Seam seam, const std::wstring& dir, const std::wstring& name,
            std::uint64_t id) {
    if (seam == walk_seam_testing::Seam::Listed) {
        if (const auto it = stepping.objects.find(id); it != stepping.objects.end()) {
            stepping.listed[Logged(dir + name)] = it->second;
        } else {
            stepping.listed.erase(Logged(dir + name));
        }
    }
    if (++stepping.reached != stepping.k || stepping.mutation == nullptr) {
        return;
    }
    stepping.stopAt =
        std::string(seam == walk_seam_testing::Seam::Listed ? "listed " : "recycling ") +
        Logged(dir + name);
    stepping.mutation->apply(stepping.pair);
    AddObjects(stepping.pair, stepping.objects);
}

struct PairResult {
    int seams = 0;
    std::string stopAt;
    std::vector<std::string> violations;
    std::vector<std::string> lines;
};

std::vector<std::string>* logged = nullptr;

PairResult RunPair(const fs::path& pair, int k, int m) {
    BuildTree(pair);
    std::error_code ec;
    // The bin's files under Wine ($XDG_DATA_HOME/Trash/files). Wine finds it once per process,
    // so it stays; a pair looks at what is new in it.
    const fs::path binFiles = BinFilesDir();
    const Scan binBefore = binFiles.empty() ? Scan() : ScanTree(binFiles);
    const Scan before = ScanTree(pair);
    PairResult result;
    logged = &result.lines;
    stepping = Stepping{k, 0, m < 0 ? nullptr : &kMutations[m], pair, "", {}, {}};
    AddObjects(pair, stepping.objects);
    walk_seam_testing::SetHook(&AtSeam);
    CleanAsTheMainWindowDoes(U8(pair / "project"));
    walk_seam_testing::SetHook(nullptr);
    result.seams = stepping.reached;
    result.stopAt = stepping.stopAt;
    const Scan after = ScanTree(pair);
    Scan bin = binFiles.empty() ? Scan() : ScanTree(binFiles);
    for (const auto& [rel, entry] : binBefore) {
        bin.erase(rel);
    }
    std::set<std::string> contents;
    for (const auto& [rel, entry] : after) {
        contents.insert(entry.data);
    }
    std::set<std::string> binContents;
    for (const auto& [rel, entry] : bin) {
        binContents.insert(entry.data);
    }
    auto add = [&](const std::string& text) { result.violations.push_back(text); };
    // The sentinel.
    for (const auto& [rel, entry] : before) {
        if (StartsWith(rel, "outside") && (after.count(rel) == 0 || !(after.at(rel) == entry))) {
            add("outside/ changed: " + rel);
        }
    }
    // The lines: each names what its listing delivered, by id.
    const std::string top = U8(pair / "project") + "\\";
    std::set<std::string> claimed;  // the contents of what the lines name
    std::set<std::string> binnable; // the contents of listed directories of a ticked name
    for (const std::string& message : result.lines) {
        const std::optional<WalkLine> line = ReadWalkLine(message);
        if (!line || !StartsWith(line->path, top)) {
            add("untrue line \"" + message + "\": not a line of the walk in the project");
            continue;
        }
        const std::string& path = line->path;
        const bool dir = line->dir;
        const bool done = line->done;
        const auto object = stepping.listed.find(path);
        if (object == stepping.listed.end() || object->second.dir != dir) {
            add("untrue line \"" + message + "\": the walk listed no such " +
                (dir ? "directory" : "file"));
            continue;
        }
        // Gone when every file it held is gone (and in the bin, where that can be seen).
        bool gone = true;
        for (const std::string& content : object->second.contents) {
            claimed.insert(content);
            if (dir) {
                binnable.insert(content);
            }
            gone = gone && contents.count(content) == 0 &&
                   (!dir || binFiles.empty() || binContents.count(content) != 0);
        }
        if (done != gone) {
            add("untrue line \"" + message + "\": what was listed there is " +
                (gone ? "gone" : "still there"));
        }
    }
    // The bin holds only what listed directories held.
    for (const auto& [rel, entry] : bin) {
        if (entry.kind == 'f' && binnable.count(entry.data) == 0) {
            add("the bin holds " + rel + ", which the walk never listed: " + entry.data);
        }
    }
    // Nothing went without its line.
    for (const auto& [rel, entry] : before) {
        if (entry.kind == 'f' && contents.count(entry.data) == 0 &&
            claimed.count(entry.data) == 0) {
            add("no line for " + rel + ", which is gone");
        }
    }
    for (fs::recursive_directory_iterator it(pair, ec), end; !ec && it != end; it.increment(ec)) {
        SetReadOnly(it->path(), false);
    }
    fs::remove_all(pair, ec);
    return result;
}

class AdversaryWin : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningUnderWine()) {
            GTEST_SKIP() << "moves into the real recycle bin off Wine; run under Wine";
        }
        ProcessTrashData();
        CLog::Instance()->callback = [](void*, const char* line) {
            if (logged != nullptr) {
                logged->push_back(line + testtree::kLogPrefixLength);
            }
        };
    }
    void TearDown() override {
        logged = nullptr;
        CLog::Destroy();
    }

    TempDir tmp;
};

TEST_F(AdversaryWin, UnmutatedCleanTakesWhatMatches) {
    const PairResult result = RunPair(tmp / "base", 0, -1);
    EXPECT_GT(result.seams, 0);
    EXPECT_EQ(result.lines.size(), 8u);
    for (const std::string& violation : result.violations) {
        ADD_FAILURE() << violation;
    }
}

// One mutation at every seam: a test each, so that each keeps within a test's deadline under
// Wine, where the pairs run one after another.
class AdversaryWinAtEverySeam : public AdversaryWin, public testing::WithParamInterface<int> {};

TEST_P(AdversaryWinAtEverySeam, NoOutsideChangeAndNoUntrueLine) {
    const int m = GetParam();
    const PairResult baseline = RunPair(tmp / "base", 0, -1);
    ASSERT_TRUE(baseline.violations.empty()) << baseline.violations.front();
    const int steps = baseline.seams;
    int untrue = 0;
    int outside = 0;
    int bin = 0;
    // The shell takes a path and resolves it once more: a directory swapped after the program's
    // last look at it (the recycling seam) and before the shell's is the one gap that a path
    // API leaves open; it is counted and shown apart, and nowhere else may a swap get through.
    int shellWindow = 0;
    std::vector<int> failing;
    const std::string swapped = kMutations[m].swapped;
    for (int k = 1; k <= steps; ++k) {
        std::string name = std::to_string(k);
        name.insert(0, 1, 'p');
        const PairResult result = RunPair(tmp / name, k, m);
        if (!result.violations.empty() && !swapped.empty() &&
            StartsWith(result.stopAt, "recycling ") && EndsWith(result.stopAt, swapped)) {
            ++shellWindow;
            std::cout << "seam " << k << " (" << result.stopAt << "): in the shell's own window\n";
            continue;
        }
        for (const std::string& violation : result.violations) {
            (StartsWith(violation, "outside")   ? outside
             : StartsWith(violation, "the bin") ? bin
                                                : untrue)++;
            std::cout << "seam " << k << " (" << result.stopAt << "): " << violation << "\n";
        }
        if (!result.violations.empty()) {
            failing.push_back(k);
        }
    }
    if (!failing.empty()) {
        std::cout << "failing at k =";
        for (const int k : failing) {
            std::cout << " " << k;
        }
        std::cout << "\n";
    }
    std::cout << "adversary: " << steps << " seams x " << kMutations[m].name << ", " << outside
              << " outside changes, " << untrue << " untrue lines";
    if (bin != 0) {
        std::cout << ", " << bin << " bin entries never listed";
    }
    std::cout << "; " << shellWindow << " in the shell's window" << std::endl;
    EXPECT_EQ(outside + untrue + bin, 0) << "violations above";
}

INSTANTIATE_TEST_SUITE_P(Mutations, AdversaryWinAtEverySeam, testing::Range(0, kMutationCount),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = kMutations[info.param].name;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

} // namespace
