#pragma once

#include <QString>
#include <string>

#include "FindFile.h"

// The project directory between the bytes that name it and the text that the window shows. One
// side per platform: ProjectDirPosix.cpp on Linux, ProjectDirWin.cpp on Windows.
// A name need not be valid UTF-8; its text then shows a replacement character for each bad
// byte, and the text alone no longer says which directory it names.

// The text shown for `bytes` (lossy where they are not valid UTF-8).
QString ShownPath(const std::string& bytes);

// The bytes that `shown` names: its own encoding where that names an existing entry; otherwise
// each component in turn is looked up among the entries of the directory so far, an entry whose
// shown text equals the component standing for it when it is the only one. Falls back to the
// encoding of `shown` when a component is missing or two entries show the same text.
std::string PathOfShown(const QString& shown);

// The nearest directory from `bytes` upwards (itself included) that exists and whose shown
// text names it exactly, so that a text-only dialog can start there; "" when there is none.
std::string NearestShowableDirectory(const std::string& bytes);

// Why a project directory cannot be cleaned.
enum class ProjectDirRefusal {
    None,    // a directory other than the root: cleaned (one that may not be read, or that
             // could not be opened for want of resources, is the walk's to report)
    Missing, // names no existing directory exactly (a name holding a NUL byte names none)
    RootDir, // the file system's root, however it is spelt ("/", "//", "/./", a link to it); on
             // Windows a volume or share root (OpenedDirectory::IsRoot)
};
// One rule for both platforms, over the project directory as it was opened (FindFile.h): the
// object the walk then starts from, never the name again.
inline ProjectDirRefusal CheckProjectDir(const OpenedDirectory& dir) {
    if (dir.IsRoot()) {
        return ProjectDirRefusal::RootDir;
    }
    const int status = dir.Status();
    return status == 0 || IsAccessDenied(status) || IsResourceShortage(status)
               ? ProjectDirRefusal::None
               : ProjectDirRefusal::Missing;
}
