// The project directory on Windows: names are UTF-16 there and the core's bytes their UTF-8, so
// a shown text names its directory exactly and no entry needs looking up.
#include "ProjectDir.h"

#include <QDir>

#include "FileUtils.h"
#include "WinPath.h"

QString ShownPath(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

std::string PathOfShown(const QString& shown) {
    // The folder chooser answers with '/'; the paths of masks and log lines have '\\'.
    return QDir::toNativeSeparators(shown).toStdString();
}

std::string NearestShowableDirectory(const std::string& bytes) {
    std::string dir = bytes;
    while (!dir.empty()) {
        if (DirectoryExists(dir)) {
            return dir;
        }
        const std::size_t root = winpath::RootLength(dir);
        // The parent: everything before the last separator, trailing ones dropped first.
        std::size_t end = dir.find_last_not_of("\\/");
        if (end == std::string::npos || end < root) {
            return {};
        }
        const std::size_t slash = dir.find_last_of("\\/", end);
        if (slash == std::string::npos || slash + 1 < root) {
            return {};
        }
        dir = dir.substr(0, slash + 1 == root ? root : slash);
    }
    return {};
}

ProjectDirRefusal CheckProjectDir(const std::string& bytes) {
    // A NUL ends the path for the system, which would then name the directory before it.
    if (bytes.find('\0') != std::string::npos || !DirectoryExists(bytes)) {
        return ProjectDirRefusal::Missing;
    }
    return IsRootDirectory(bytes) ? ProjectDirRefusal::RootDir : ProjectDirRefusal::None;
}
