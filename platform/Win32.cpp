#include "Win32.h"

#include <windows.h>

#include "DirRef.h"
#include "WinPath.h"

std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
    return wide;
}

std::string Narrow(const wchar_t* text, std::size_t count) {
    if (count == 0) {
        return {};
    }
    const int size = static_cast<int>(count);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

void NarrowInto(std::string& out, const wchar_t* text, std::size_t count) {
    if (count == 0) {
        out.clear();
        return;
    }
    const int size = static_cast<int>(count);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), bytes, nullptr, nullptr);
}

std::wstring WithoutLongPrefix(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}

bool IdentityOf(void* handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    identity.volume = info.dwVolumeSerialNumber;
    identity.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.attributes = info.dwFileAttributes;
    return true;
}

std::wstring FinalPathOf(void* handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length); // the size it needs, terminating zero included
    }
}

bool IsVolumeRoot(const std::wstring& finalPath) {
    if (finalPath.empty()) {
        return false;
    }
    if (winpath::IsRootPath(Narrow(finalPath))) {
        return true;
    }
    std::wstring plain = WithoutLongPrefix(finalPath);
    if (plain.back() != L'\\') {
        plain.push_back(L'\\');
    }
    std::wstring volume(plain.size() + 1, L'\0');
    if (!GetVolumePathNameW(plain.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        return false;
    }
    volume.resize(wcslen(volume.c_str()));
    return CompareStringOrdinal(volume.c_str(), -1, plain.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsPlainEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

std::wstring EntryName(const HeldDirectory& dir, const std::string& name) {
    // The UTF-8 text the enumeration delivered stands for exactly this entry: compared as
    // bytes, not converted again.
    if (!dir.entryName.empty() && dir.entryText == name) {
        return dir.entryName;
    }
    return Widen(name);
}

void AppendEntryName(std::wstring& out, const HeldDirectory& dir, const std::string& name) {
    if (!dir.entryName.empty() && dir.entryText == name) {
        out.append(dir.entryName);
    } else {
        out.append(Widen(name));
    }
}
