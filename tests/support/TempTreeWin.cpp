// The test trees on Windows: std::filesystem over the W calls, with UTF-8 names converted at the
// boundary as the program's own platform code converts them.
#include "TempTree.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testtree {

namespace fs = std::filesystem;

namespace {

// A char8_t string is read as UTF-8 by definition, so the result does not hang on the process's
// code page.
fs::path NativePath(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

[[noreturn]] void fail(const std::string& what, const std::string& path,
                       const std::error_code& ec) {
    throw std::runtime_error(what + " " + path + ": " + ec.message());
}

// A fresh directory named <prefix><random> under `parent`.
std::string makeTempDir(const std::string& parent, const char* prefix) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter moves on with every attempt, so two tries within the same clock tick still
        // get different tags.
        const unsigned long long tag =
            (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
            (GetTickCount64() * 2654435761ULL) ^ ++counter;
        char name[32];
        std::snprintf(name, sizeof name, "%s%08llx", prefix, tag & 0xffffffffULL);
        const std::string path = parent + "\\" + name;
        // Creating the folder is also the test for a free name: the call fails on an existing one,
        // so two processes cannot both get it.
        if (CreateDirectoryW(NativePath(TempDir::Native(path)).c_str(), nullptr)) {
            return path;
        }
        // Only a taken name is worth another try; any other error would most likely repeat, so it
        // is thrown at once.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            fail("CreateDirectoryW", path,
                 std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        }
    }
    throw std::runtime_error("no fresh directory under " + parent);
}

// No confinement holds the process here, so the tree goes when the process ends normally; under
// Wine the whole run is confined from outside and its scratch folders go with it.
struct RootRemover {
    std::string path;
    ~RootRemover() { removeTree(path); }
};

} // namespace

const std::string& ProcessRoot() {
    static const RootRemover root = [] {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
        // On success the length leaves out the terminator; a value above MAX_PATH is the size the
        // buffer would have needed.
        if (length == 0 || length > MAX_PATH) {
            throw std::runtime_error("no temporary folder");
        }
        std::string tmp = Utf8(fs::path(std::wstring(buffer, length)));
        // makeTempDir adds its own separator, so "C:\Temp\" is cut to "C:\Temp" first.
        while (!tmp.empty() && (tmp.back() == '\\' || tmp.back() == '/')) {
            tmp.pop_back();
        }
        // Returned as a temporary, this is built straight into `root`. A named local might be
        // copied, and its destructor would then delete the new folder.
        return RootRemover{makeTempDir(tmp, "qc-test-")};
    }();
    return root.path;
}

// ProcessRoot's static is complete before this constructor ends, so even a static TempDir is
// destroyed before the root that holds it.
TempDir::TempDir() : root(makeTempDir(ProcessRoot(), "")) {}

TempDir::~TempDir() {
    removeTree(root);
}

std::string TempDir::Native(std::string rel) {
    std::replace(rel.begin(), rel.end(), '/', '\\');
    return rel;
}

void mkdirp(const std::string& path) {
    std::error_code ec;
    // Folders that already exist are no error, so touch can call this for each file.
    fs::create_directories(NativePath(TempDir::Native(path)), ec);
    if (ec) {
        fail("mkdir", path, ec);
    }
}

void touch(const std::string& path, const std::string& content) {
    const fs::path file = NativePath(TempDir::Native(path));
    if (file.has_parent_path()) {
        mkdirp(Utf8(file.parent_path()));
    }
    // Binary mode keeps "\n" from being written as "\r\n"; existing content is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        fail("create", path, std::error_code(errno, std::generic_category()));
    }
    out << content;
}

void symlink(const std::string& target, const std::string& linkPath) {
    std::error_code ec;
    fs::create_symlink(NativePath(TempDir::Native(target)), NativePath(TempDir::Native(linkPath)),
                       ec);
    if (ec) {
        fail("symlink", linkPath, ec);
    }
}

bool exists(const std::string& path) {
    std::error_code ec;
    // The status is that of the link itself, so a link whose target is gone still exists. A failed
    // query counts as false.
    return fs::symlink_status(NativePath(TempDir::Native(path)), ec).type() !=
               fs::file_type::not_found &&
           !ec;
}

std::string readFile(const std::string& path) {
    std::ifstream in(NativePath(TempDir::Native(path)), std::ios::binary);
    if (!in) {
        fail("open", path, std::error_code(errno, std::generic_category()));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(NativePath(TempDir::Native(path)), ec), end; !ec && it != end;
         it.increment(ec)) {
        names.push_back(Utf8(it->path().filename()));
    }
    // A failed open and a failed step both end the loop with `ec` set, so a partial listing is
    // thrown away, not returned.
    if (ec) {
        fail("list", path, ec);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Destructors call this, so file system errors stay in `ec` and are dropped; a missing tree is no
// error.
void removeTree(const std::string& path) {
    if (path.empty() || !exists(path)) {
        return;
    }
    // Read-only files and folders go too.
    std::error_code ec;
    const fs::path top = NativePath(TempDir::Native(path));
    // Windows refuses to delete read-only files, so the attributes are cleared before remove_all.
    // The walk does not yield `top` itself, which is why it follows separately.
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    SetFileAttributesW(top.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(top, ec);
}

} // namespace testtree
