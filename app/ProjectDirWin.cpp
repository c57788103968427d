#include "ProjectDir.h"

#include <QDir>

#include "FileUtils.h"

// Windows names are UTF-16, which UTF-8 carries whole: the text is the path, with the system's
// separator.
QString ShownPath(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

std::string PathOfShown(const QString& shown) {
    return QDir::toNativeSeparators(shown).toStdString();
}

std::string NearestShowableDirectory(const std::string& bytes) {
    std::string dir = bytes;
    while (!dir.empty()) {
        if (DirectoryExists(dir)) {
            return dir;
        }
        const auto separator = dir.find_last_of("\\/", dir.size() > 1 ? dir.size() - 2 : 0);
        if (separator == std::string::npos) {
            return {};
        }
        // A drive's root keeps its separator ("C:\" for "C:\x"); no parent above it.
        const std::string parent =
            dir.substr(0, separator + (separator > 0 && dir[separator - 1] == ':' ? 1 : 0));
        if (parent == dir) {
            return {};
        }
        dir = parent;
    }
    return {};
}
