#pragma once

#include <string>
#include <vector>

// Test helpers that build and read a real tree under a fresh temporary directory.
namespace testtree {

// The directory that holds every TempDir of this process: made under $TMPDIR (or /tmp) at first
// use, removed with everything in it when the process that made it exits. SandboxIn confines the
// process to it, so that all the tests of one program can run in one process.
const std::string& ProcessRoot();

// A fresh directory under ProcessRoot(), removed with everything in it on destruction
// (permissions are restored first, so read-only parts go too).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's path, without a trailing separator.
    const std::string& path() const { return root; }
    // path() + "/" + rel; on Windows path() + "\\" + rel with each '/' of rel as '\\'.
    std::string operator/(const std::string& rel) const { return root + kSeparator + Native(rel); }

    // The platform's path separator, and a relative path written with '/' in the platform's form.
#ifdef _WIN32
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif
    static std::string Native(std::string rel);

private:
    std::string root;
};

// Each creates what it names (parents included) and throws std::runtime_error on failure.
void mkdirp(const std::string& path);
void touch(const std::string& path, const std::string& content = "");
void symlink(const std::string& target, const std::string& linkPath);

// True when something (a link included, dangling or not) exists at `path`.
bool exists(const std::string& path);
// The whole content of a file; throws when it cannot be read.
std::string readFile(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& path);
// Removes a tree (links are removed, never followed). Missing paths are fine.
void removeTree(const std::string& path);

} // namespace testtree
