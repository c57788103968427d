// Times the walk through the Windows layer against a floor of the same system calls written
// plainly, on identical trees (under Wine: `make windows-bench`, inside the project's sandbox).
//
//   win-walk-bench [--files N] [--dirs N] [--repeats N]
//
// Each repeat builds two identical trees in a fresh directory under %TEMP% (files spread over
// two levels of directories, one in ten ending in .obj, .tds, .bak or .exe), cleans one with
// CleanDirectory (those four patterns ticked, no receiver, no log file) and the other with the
// floor: the top directory opened by its path, every directory listed by its handle
// (GetFileInformationByHandleEx), each sub-directory opened relative to its parent's handle
// (NtCreateFile) and its id compared with the listing's, each matching file deleted by its full
// path (DeleteFileW), as the walk must. The order alternates; wall time counts, since under Wine
// the server does much of a call's work in a process of its own. The last line is
// "ratio walk/floor: X.XX": the median over pairs of repeats of each pair's geometric mean.

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "CLog.h"
#include "CleanDirectory.h"
#include "TickedRules.h"
#include "Win32.h"

namespace {

const std::vector<std::string> kTicked = {"*.obj", "*.tds", "*.bak", "*.exe"};

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + " failed (error " + std::to_string(GetLastError()) + ")");
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// `files` files over `dirs` directories (about sqrt(dirs) at the top, the rest below them);
// returns how many match.
long BuildTree(const std::wstring& root, long files, long dirs) {
    if (!CreateDirectoryW(root.c_str(), nullptr)) {
        Fail("CreateDirectoryW");
    }
    std::vector<std::wstring> all;
    const long top = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(dirs))));
    for (long i = 0; i < top && static_cast<long>(all.size()) < dirs; ++i) {
        all.push_back(root + L"\\d" + std::to_wstring(i));
    }
    for (long i = 0; static_cast<long>(all.size()) < dirs; ++i) {
        all.push_back(all[static_cast<std::size_t>(i % top)] + L"\\s" + std::to_wstring(i));
    }
    for (const std::wstring& dir : all) {
        if (!CreateDirectoryW(dir.c_str(), nullptr)) {
            Fail("CreateDirectoryW");
        }
    }
    const wchar_t* matching[] = {L".obj", L".tds", L".bak", L".exe"};
    const wchar_t* other[] = {L".cpp", L".h", L".txt", L".res", L".png"};
    long matched = 0;
    for (long i = 0; i < files; ++i) {
        const bool match = i % 10 == 0;
        const std::wstring path = all[static_cast<std::size_t>(i) % all.size()] + L"\\file" +
                                  std::to_wstring(i) +
                                  (match ? matching[(i / 10) % 4] : other[i % 5]);
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Fail("CreateFileW");
        }
        CloseHandle(file);
        matched += match ? 1 : 0;
    }
    return matched;
}

// Removes the tree (what is left of it) depth first.
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = dir + L"\\" + name;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

long CountFiles(const std::wstring& dir) {
    long count = 0;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return 0;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        count += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? CountFiles(dir + L"\\" + name)
                     : 1;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return count;
}

// The floor: the walk's system calls and nothing else.
constexpr ACCESS_MASK kAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr std::size_t kListingBytes = 64 * 1024;

bool Matches(const wchar_t* name, std::size_t length) {
    static const wchar_t* suffixes[] = {L".obj", L".tds", L".bak", L".exe"};
    for (const wchar_t* suffix : suffixes) {
        const std::size_t n = wcslen(suffix);
        if (length >= n && wmemcmp(name + length - n, suffix, n) == 0) {
            return true;
        }
    }
    return false;
}

void FloorLevel(HANDLE dir, std::wstring& path, std::vector<unsigned char>& buffer) {
    const std::size_t pathLength = path.size();
    bool restart = true;
    for (;;) {
        if (!GetFileInformationByHandleEx(
                dir, restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                buffer.data(), static_cast<DWORD>(buffer.size()))) {
            break;
        }
        restart = false;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            const std::size_t length = entry->FileNameLength / sizeof(wchar_t);
            const wchar_t* name = entry->FileName;
            const bool dot = (length == 1 && name[0] == L'.') ||
                             (length == 2 && name[0] == L'.' && name[1] == L'.');
            const DWORD attributes = entry->FileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (!dot && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                    UNICODE_STRING objectName;
                    objectName.Buffer = const_cast<wchar_t*>(name);
                    objectName.Length = static_cast<USHORT>(entry->FileNameLength);
                    objectName.MaximumLength = objectName.Length;
                    OBJECT_ATTRIBUTES object;
                    InitializeObjectAttributes(&object, &objectName, 0, dir, nullptr);
                    IO_STATUS_BLOCK status{};
                    HANDLE sub = nullptr;
                    if (NT_SUCCESS(NtCreateFile(
                            &sub, kAccess, &object, &status, nullptr, 0, kShare, FILE_OPEN,
                            FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                                FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
                            nullptr, 0))) {
                        BY_HANDLE_FILE_INFORMATION info{};
                        const std::uint64_t id =
                            GetFileInformationByHandle(sub, &info)
                                ? (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                                      info.nFileIndexLow
                                : 0;
                        if (id == static_cast<std::uint64_t>(entry->FileId.QuadPart)) {
                            std::vector<unsigned char> subBuffer(kListingBytes);
                            path.append(name, length).push_back(L'\\');
                            FloorLevel(sub, path, subBuffer);
                            path.resize(pathLength);
                        }
                        CloseHandle(sub);
                    }
                }
            } else if (Matches(name, length)) {
                path.append(name, length);
                DeleteFileW(path.c_str());
                path.resize(pathLength);
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            at += entry->NextEntryOffset;
        }
    }
}

void FloorClean(const std::wstring& root) {
    const HANDLE dir = CreateFileW(root.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        Fail("open " + Narrow(root));
    }
    std::wstring path = FinalPathOf(dir);
    path.push_back(L'\\');
    std::vector<unsigned char> buffer(kListingBytes);
    FloorLevel(dir, path, buffer);
    CloseHandle(dir);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        long files = 20000;
        long dirs = 1000;
        int repeats = 6;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string arg = argv[i];
            const long value = std::strtol(argv[i + 1], nullptr, 10);
            if (arg == "--files") {
                files = value;
            } else if (arg == "--dirs") {
                dirs = value;
            } else if (arg == "--repeats") {
                repeats = static_cast<int>(value);
            } else {
                throw std::runtime_error("usage: win-walk-bench [--files N] [--dirs N] "
                                         "[--repeats N]");
            }
        }
        if (files < 1 || dirs < 1 || repeats < 1) {
            throw std::runtime_error("the counts must be positive");
        }
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::wstring work =
            std::wstring(temp) + L"win-walk-bench-" + std::to_wstring(GetCurrentProcessId());
        if (!CreateDirectoryW(work.c_str(), nullptr)) {
            Fail("CreateDirectoryW " + Narrow(work));
        }
        std::printf("%ld files in %ld directories, one in ten matching one of 4 ticked "
                    "patterns, %d repeats, in %s\n",
                    files, dirs, repeats, Narrow(work).c_str());
        const testtree::TickedRules ticked(kTicked);
        const testtree::TickedRules none({});
        std::vector<double> walkTimes;
        std::vector<double> floorTimes;
        std::vector<double> ratios;
        for (int r = 0; r < repeats; ++r) {
            const std::wstring walkTree = work + L"\\walk";
            const std::wstring floorTree = work + L"\\floor";
            const long matching = BuildTree(walkTree, files, dirs);
            BuildTree(floorTree, files, dirs);
            double walk = 0;
            double floor = 0;
            const auto timeWalk = [&] {
                const double start = Now();
                CleanDirectory(Narrow(walkTree) + "\\*.*", none, ticked);
                walk = Now() - start;
            };
            const auto timeFloor = [&] {
                const double start = Now();
                FloorClean(floorTree);
                floor = Now() - start;
            };
            if (r % 2 == 0) {
                timeWalk();
                timeFloor();
            } else {
                timeFloor();
                timeWalk();
            }
            const long leftWalk = CountFiles(walkTree);
            const long leftFloor = CountFiles(floorTree);
            if (leftWalk != files - matching || leftFloor != leftWalk) {
                throw std::runtime_error("trees differ after cleaning: walk left " +
                                         std::to_string(leftWalk) + ", floor left " +
                                         std::to_string(leftFloor));
            }
            std::printf("repeat %d: walk %.3f s, floor %.3f s, %ld files deleted each\n", r + 1,
                        walk, floor, matching);
            std::fflush(stdout);
            walkTimes.push_back(walk);
            floorTimes.push_back(floor);
            ratios.push_back(walk / floor);
            RemoveTree(walkTree);
            RemoveTree(floorTree);
        }
        RemoveDirectoryW(work.c_str());
        // The order alternates, and whichever runs second meets the first one's write-back: each
        // pair of repeats gives the geometric mean of its two ratios, in which that cancels, and
        // the figure is the median of the pairs (a last repeat without a partner counts alone).
        std::vector<double> pairs;
        for (std::size_t i = 0; i + 1 < ratios.size(); i += 2) {
            pairs.push_back(std::sqrt(ratios[i] * ratios[i + 1]));
        }
        if (ratios.size() % 2 != 0) {
            pairs.push_back(ratios.back());
        }
        std::printf("median walk %.3f s, floor %.3f s; fastest walk %.3f s, floor %.3f s (wall)\n",
                    Median(walkTimes), Median(floorTimes),
                    *std::min_element(walkTimes.begin(), walkTimes.end()),
                    *std::min_element(floorTimes.begin(), floorTimes.end()));
        std::printf("ratio walk/floor: %.2f\n", Median(pairs));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "win-walk-bench: %s\n", e.what());
        return 1;
    }
}
