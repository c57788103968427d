#include "ProjectDir.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

#include "FileUtils.h"

#ifdef _WIN32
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
#else
QString ShownPath(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

namespace {
std::string Encoded(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The one entry of `dir` whose shown name is `shown`, or "" when there is none or more.
std::string EntryShownAs(const std::string& dir, const QString& shown) {
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(dir.empty() ? "." : dir.c_str()),
                                                     &closedir);
    if (!stream) {
        return {};
    }
    std::string found;
    while (const dirent* entry = readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (ShownPath(name) == shown) {
            if (!found.empty()) {
                return {};
            }
            found = name;
        }
    }
    return found;
}
} // namespace

std::string PathOfShown(const QString& shown) {
    const std::string encoded = Encoded(shown);
    if (EntryExists(encoded)) {
        return encoded;
    }
    // Empty parts (a leading or doubled '/') stay as they are.
    std::string path;
    const QStringList parts = shown.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            path += '/';
        }
        const std::string part = Encoded(parts[i]);
        if (part.empty() || EntryExists(path + part)) {
            path += part;
            continue;
        }
        const std::string entry = EntryShownAs(path, parts[i]);
        if (entry.empty()) {
            return encoded;
        }
        path += entry;
    }
    return path;
}

std::string NearestShowableDirectory(const std::string& bytes) {
    std::string dir = bytes;
    while (!dir.empty()) {
        if (DirectoryExists(dir) && Encoded(ShownPath(dir)) == dir) {
            return dir;
        }
        const auto slash = dir.find_last_of('/', dir.size() > 1 ? dir.size() - 2 : 0);
        if (slash == std::string::npos) {
            return {};
        }
        dir = dir.substr(0, slash == 0 ? 1 : slash);
    }
    return {};
}
#endif

ProjectDirRefusal CheckProjectDir(const std::string& bytes) {
    // A NUL ends the path for the system, which would then name the directory before it.
    if (bytes.find('\0') != std::string::npos || !DirectoryExists(bytes)) {
        return ProjectDirRefusal::Missing;
    }
    return IsRootDirectory(bytes) ? ProjectDirRefusal::RootDir : ProjectDirRefusal::None;
}
