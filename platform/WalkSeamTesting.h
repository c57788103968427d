#pragma once

#include <cstdint>
#include <string>

// A test's hook at the two moments of the Windows walk between what it listed and what it does
// with it, where a test changes the tree as another program might (tests/adversary). Linux
// needs none: its tests stop the walk at each system call. The program never sets one.
namespace walk_seam_testing {

enum class Seam {
    Listed,    // the enumeration delivered an entry; the walk has not acted on it yet
    Recycling, // SendToRecycleBin checked the shell's path; the shell has not got it yet
};

// Called with the seam, the held directory's path ("\\?\C:\...\", with its trailing '\'), the
// entry's name and its file id as the listing showed it.
using Hook = void (*)(Seam seam, const std::wstring& dir, const std::wstring& name,
                      std::uint64_t id);

inline Hook& CurrentHook() {
    static Hook hook = nullptr;
    return hook;
}

// nullptr: none.
inline void SetHook(Hook hook) {
    CurrentHook() = hook;
}

inline void Reach(Seam seam, const std::wstring& dir, const std::wstring& name, std::uint64_t id) {
    if (const Hook hook = CurrentHook(); hook != nullptr) {
        hook(seam, dir, name, id);
    }
}

} // namespace walk_seam_testing
