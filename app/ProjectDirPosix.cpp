#include "ProjectDir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringList>
#include <memory>

#include "FileUtils.h"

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
