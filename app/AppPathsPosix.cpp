#include "AppPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "FileUtils.h"
#include "IniReadRule.h"

namespace {

bool DirectoryWritable(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    return (st.st_mode & 0222) != 0 && access(dir.c_str(), W_OK) == 0;
}

// `dir` (with its trailing '/') is where an install puts the program: the bin directory of the
// prefix that the build was configured for, or a bin directory whose prefix holds the program's
// desktop entry, as `cmake --install` with any --prefix and the package leave it. Such a
// directory may well be writable (~/.local/bin, /usr/bin for root), yet it is no place for
// settings.
bool InstalledIn(const std::string& dir) {
    const std::string configured = QC_INSTALL_FULL_BINDIR "/";
    if (dir == configured) {
        return true;
    }
    const std::string binSuffix = "/" QC_INSTALL_BINDIR "/";
    if (dir.size() < binSuffix.size() ||
        dir.compare(dir.size() - binSuffix.size(), binSuffix.size(), binSuffix) != 0) {
        return false;
    }
    const std::string prefix = dir.substr(0, dir.size() - binSuffix.size());
    // The entry is named after the program's id; an install of an earlier version named it
    // after the command.
    for (const char* entry : {QC_APP_ID ".desktop", "quarnel-clean.desktop"}) {
        struct stat st {};
        if (stat((prefix + "/" QC_INSTALL_DATADIR "/applications/" + entry).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            return true;
        }
    }
    return false;
}

// The one place that chooses between beside the executable and the XDG folder.
std::string DerivedFilePath(const std::string& exeName, const std::string& ext,
                            const char* xdgVariable, const char* xdgFallback) {
    const std::string besideExe = ChangeFileExt(exeName, ext);
    std::string dir = ExtractFilePath(exeName);
    if (dir.empty()) {
        dir = ".";
    }
    if (!InstalledIn(dir) && DirectoryWritable(dir)) {
        return besideExe;
    }
    std::string base = XdgBaseDir(xdgVariable, xdgFallback);
    if (base.empty()) {
        base = xdgFallback; // no home at all: the fallback from the root, as ever
    }
    const std::string folder = base + "/quarnel-clean";
    MakeDirectories(folder); // a failure shows where the store or the log open that follows fails
    return folder + "/" + besideExe.substr(ExtractFilePath(besideExe).size());
}

} // namespace

std::string IniFilePath(const std::string& exeName) {
    return DerivedFilePath(exeName, ".ini", "XDG_CONFIG_HOME", "/.config");
}

std::string IniReadPath(const std::string& exeName) {
    const std::string stored = IniFilePath(exeName);
    const std::string besideExe = ChangeFileExt(exeName, ".ini");
    std::string dir = ExtractFilePath(exeName);
    if (dir.empty()) {
        dir = ".";
    }
    struct stat st {};
    IniReadFacts facts;
    facts.storedIsBesideExe = stored == besideExe;
    facts.installed = InstalledIn(dir);
    facts.storedExists = lstat(stored.c_str(), &st) == 0;
    facts.besideIsRegularFile = stat(besideExe.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return ChooseIniToRead(facts) == IniToRead::BesideExe ? besideExe : stored;
}

std::string LogFilePath(const std::string& exeName) {
    return DerivedFilePath(exeName, ".log", "XDG_STATE_HOME", "/.local/state");
}

std::string ExeName() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 && static_cast<size_t>(length) < sizeof buffer
               ? std::string(buffer, static_cast<size_t>(length))
               : std::string();
}
