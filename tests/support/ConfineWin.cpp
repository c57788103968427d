// Landlock does not exist on Windows. Under Wine the whole run, wineserver (which performs the
// deletions) included, is confined from outside by scripts/wine-sandbox.sh; here the set-up keeps
// its other duties.
#include "Confine.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "TempTree.h"

namespace testtree {

namespace {
// The Linux path of a Windows one under Wine (its own call); "" elsewhere.
std::string UnixPathOf(const std::string& path) {
    using Call = char* (*)(const wchar_t*);
    const auto call = reinterpret_cast<Call>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (call == nullptr) {
        return {};
    }
    const int count = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), count);
    char* unix = call(wide.c_str());
    const std::string result = unix != nullptr ? unix : "";
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}
} // namespace

bool ConfineChangesTo(const std::vector<std::string>&) {
    return false;
}

void SandboxIn(const std::string& dir) {
    const std::string& root = ProcessRoot();
    if (dir.compare(0, root.size() + 1, root + "\\") != 0) {
        throw std::invalid_argument("SandboxIn: " + dir + " is not beneath " + root);
    }
    _putenv_s("HOME", dir.c_str());
    // Wine's shell takes the bin from XDG_DATA_HOME, a Linux path, at a process's first request.
    // It must exist, or the shell moves nothing.
    CreateDirectoryA((dir + "\\data").c_str(), nullptr);
    const std::string data = UnixPathOf(dir + "\\data");
    _putenv_s("XDG_DATA_HOME", data.empty() ? (dir + "\\data").c_str() : data.c_str());
}

} // namespace testtree
