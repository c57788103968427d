#pragma once

// The walk's reference to the directory it is in: what an entry is deleted, trashed or entered
// relative to, so that no path is resolved anew once the walk has left it.
#ifdef _WIN32

#include <cstdint>
#include <string>

// A directory held open by an enumeration (TSearchRec) on Windows.
struct HeldDirectory {
    // The directory's handle (a HANDLE), opened without FILE_SHARE_DELETE: while it is held, no
    // process can rename, move or delete the directory, so a path through the chain of held
    // directories keeps naming what the walk entered.
    void* handle = nullptr;
    // Where path-based calls resolve: the directory's final path as Windows gives it for the
    // handle ("\\?\C:\proj\sub\", links of the top directory resolved), with a trailing '\';
    // for a top directory whose final path names another one (Wine's for "a." is "a"'s), the
    // exact path it was opened by, which names it.
    std::wstring path;
    // True for the root of a volume (where the system's own folders live).
    bool volumeRoot = false;
    // The entry the enumeration delivered last: its name and its file id as the listing showed
    // them, and whether it is a real directory.
    std::wstring entryName;
    // The same name as UTF-8, as the enumeration delivered it (TSearchRec::Name).
    std::string entryText;
    std::uint64_t entryId = 0;
    bool entryIsDirectory = false;
};

// Null when no directory is held.
using DirRef = const HeldDirectory*;

#else

// A directory descriptor, -1 for none.
using DirRef = int;

#endif
