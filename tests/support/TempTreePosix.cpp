#include "TempTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testtree {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

int removeEntry(const char* path, const struct stat*, int type, FTW*) {
    if (type == FTW_DP || type == FTW_D) {
        rmdir(path);
    } else {
        unlink(path);
    }
    return 0;
}

int makeWritable(const char* path, const struct stat* st, int type, FTW*) {
    if (type == FTW_D || type == FTW_DNR || type == FTW_DP) {
        chmod(path, (st->st_mode & 07777) | 0700);
    }
    return 0;
}

std::string makeTempDir(const std::string& parent, const char* prefix) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp", pattern);
    }
    return pattern;
}

// Once confined, the process may no longer remove the root itself (that is a change in its
// parent), so a small process started before any confinement removes it: it waits until every
// copy of the pipe's write end is gone, which happens however the test process ends. It runs in
// the background of a shell that ends at once, so that it is no longer this process's child:
// CTest ends a test at its timeout together with the test's children, and the remover outlives
// that kill to do its work.
void removeWhenThisProcessEnds(const std::string& path) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 3);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"sh", "-c", "{ read -r _ <&3; exec rm -rf -- \"$0\"; } & exit 0",
                          path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]); // the write end stays open for as long as this process lives
}

} // namespace

const std::string& ProcessRoot() {
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = makeTempDir(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "qc-test-");
        removeWhenThisProcessEnds(path);
        return path;
    }();
    return root;
}

TempDir::TempDir() : root(makeTempDir(ProcessRoot(), "")) {}

TempDir::~TempDir() {
    removeTree(root);
}

std::string TempDir::Native(std::string rel) {
    return rel;
}

void mkdirp(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                fail("mkdir", part);
            }
        }
    }
}

void touch(const std::string& path, const std::string& content) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        mkdirp(path.substr(0, slash));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        fail("create", path);
    }
    out << content;
}

void symlink(const std::string& target, const std::string& linkPath) {
    if (::symlink(target.c_str(), linkPath.c_str()) != 0) {
        fail("symlink", linkPath);
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("open", path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        fail("opendir", path);
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void removeTree(const std::string& path) {
    if (!exists(path)) {
        return;
    }
    nftw(path.c_str(), makeWritable, 16, FTW_PHYS);
    nftw(path.c_str(), removeEntry, 16, FTW_PHYS | FTW_DEPTH);
}

} // namespace testtree
