#include "FindFile.h"

#include <windows.h>
#include <winternl.h>

#include <shlwapi.h>

#include <cstring>

#include "FileUtils.h"
#include "WalkSeamTesting.h"
#include "Win32.h"
#include "WinEntry.h"
#include "WinPath.h"

namespace {

// What the walk needs of a directory it holds: to list it, to open entries relative to it and
// to ask its id and final path. No DELETE access, and no FILE_SHARE_DELETE for anyone else.
constexpr ACCESS_MASK kDirectoryAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kDirectoryShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// One listing call's worth of entries.
constexpr std::size_t kListingBytes = 64 * 1024;

static_assert(winentry::kDirectory == FILE_ATTRIBUTE_DIRECTORY &&
              winentry::kReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT &&
              winentry::kReadOnly == FILE_ATTRIBUTE_READONLY);

// Whether the path-based calls would reach the file that `identity` describes through `path`.
bool NamesFile(const std::wstring& path, const FileIdentity& identity) {
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    FileIdentity found;
    const bool same =
        IdentityOf(handle, found) && found.volume == identity.volume && found.id == identity.id;
    CloseHandle(handle);
    return same;
}

} // namespace

struct TSearchRec::Platform {
    // Fills the record's listing with the next batch of entries; false at the end or on an error.
    static bool ListMore(TSearchRec& rec, bool restart) {
        if (!rec.listing) {
            // Not value-initialised: the system writes what is read. new[] aligns it for any
            // fundamental type, as the entries need.
            rec.listing.reset(new unsigned char[kListingBytes]);
        }
        rec.next = 0;
        rec.filled = 0;
        const FILE_INFO_BY_HANDLE_CLASS infoClass =
            restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
        if (!GetFileInformationByHandleEx(static_cast<HANDLE>(rec.held.handle), infoClass,
                                          rec.listing.get(), static_cast<DWORD>(kListingBytes))) {
            return false;
        }
        rec.filled = kListingBytes;
        return true;
    }

    // Delivers the entries of the listing until one matches the file part; 0 when one was.
    // The name is converted once, into the record's own texts, whose room stays from one entry
    // to the next.
    static int ReadMatching(TSearchRec& rec) {
        for (;;) {
            if (rec.next >= rec.filled && !ListMore(rec, false)) {
                return 1;
            }
            const auto* entry =
                reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(rec.listing.get() + rec.next);
            rec.next = entry->NextEntryOffset == 0 ? rec.filled : rec.next + entry->NextEntryOffset;
            HeldDirectory& held = rec.held;
            held.entryName.assign(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (!rec.everything && !PathMatchSpecW(held.entryName.c_str(), rec.widePart.c_str())) {
                continue;
            }
            // A reparse point's tag stands where the extended attributes' size would.
            const winentry::Kind kind = winentry::KindOf(entry->FileAttributes, entry->EaSize);
            NarrowInto(held.entryText, held.entryName.data(), held.entryName.size());
            rec.Name = held.entryText;
            rec.Attr = kind.attr;
            held.entryId = static_cast<std::uint64_t>(entry->FileId.QuadPart);
            held.entryIsDirectory = kind.realDirectory;
            walk_seam_testing::Reach(walk_seam_testing::Seam::Listed, held.path, held.entryName,
                                     held.entryId);
            return 0;
        }
    }

    // Takes over `handle` (closing it on failure) as the record's directory at `finalPath` and
    // delivers the first entry.
    static int StartWith(HANDLE handle, std::wstring finalPath, bool top, const std::string& mask,
                         TSearchRec& rec) {
        if (finalPath.empty()) {
            CloseHandle(handle);
            return ERROR_PATH_NOT_FOUND;
        }
        if (finalPath.back() != L'\\') {
            finalPath.push_back(L'\\');
        }
        rec.held.handle = handle;
        // Below the top only a mount point could be a root, and that is a reparse point, not
        // entered.
        rec.held.volumeRoot = top && IsVolumeRoot(finalPath);
        rec.held.path = std::move(finalPath);
        rec.SelectByMask(mask);
        rec.widePart = rec.everything ? std::wstring() : Widen(rec.filePart);
        if (!ListMore(rec, true)) {
            const DWORD error = GetLastError();
            FindClose(rec);
            return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_NO_MORE_FILES;
        }
        if (ReadMatching(rec) != 0) {
            FindClose(rec);
            return ERROR_NO_MORE_FILES;
        }
        return 0;
    }
};

OpenedDirectory::OpenedDirectory(const std::string& path) : namedRoot(winpath::IsRootPath(path)) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        status = ERROR_INVALID_NAME;
        return;
    }
    std::string exact = winpath::ExactLongPath(path);
    if (exact.empty() && winpath::RootLength(path) == 0) {
        // Relative: below the current directory, which the system holds as a full path.
        const DWORD length = GetCurrentDirectoryW(0, nullptr);
        std::wstring current(length, L'\0');
        current.resize(GetCurrentDirectoryW(length, current.data()));
        exact = winpath::ExactLongPath(Narrow(current) + "\\" + path);
    }
    if (exact.empty()) {
        status = ERROR_INVALID_NAME;
        return;
    }
    const HANDLE opened = CreateFileW(Widen(exact).c_str(), kDirectoryAccess, kDirectoryShare,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        status = static_cast<int>(GetLastError());
        return;
    }
    FileIdentity identity;
    if (!IdentityOf(opened, identity) || (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(opened);
        status = ERROR_DIRECTORY;
        return;
    }
    // The final path, where the path-based calls resolve, has every link resolved. Wine gives
    // the final path of "a." as that of "a": then the exact path, when it names this one.
    finalPath = FinalPathOf(opened);
    if (!NamesFile(finalPath, identity)) {
        finalPath = Widen(exact);
        if (!NamesFile(finalPath, identity)) {
            CloseHandle(opened);
            status = ERROR_PATH_NOT_FOUND;
            return;
        }
    }
    handle = opened;
}

OpenedDirectory::OpenedDirectory(OpenedDirectory&& other) noexcept
    : status(other.status), handle(other.handle), finalPath(std::move(other.finalPath)),
      namedRoot(other.namedRoot) {
    other.handle = nullptr;
    other.status = ERROR_INVALID_HANDLE;
}

OpenedDirectory::~OpenedDirectory() {
    if (handle != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle));
    }
}

bool OpenedDirectory::IsRoot() const {
    return namedRoot || (handle != nullptr && IsVolumeRoot(finalPath));
}

void RaiseDescriptorLimit() {}

bool IsResourceShortage(int status) {
    return status == ERROR_TOO_MANY_OPEN_FILES || status == ERROR_NOT_ENOUGH_MEMORY ||
           status == ERROR_OUTOFMEMORY || status == ERROR_NO_SYSTEM_RESOURCES;
}

bool IsAccessDenied(int status) {
    return status == ERROR_ACCESS_DENIED;
}

TSearchRec::~TSearchRec() {
    FindClose(*this);
}

int FindFirst(const std::string& mask, int attr, TSearchRec& rec) {
    return FindFirst(OpenedDirectory(ListedDirectory(mask)), mask, attr, rec);
}

int FindFirst(OpenedDirectory&& dir, const std::string& mask, int /*attr*/, TSearchRec& rec) {
    FindClose(rec);
    if (dir.handle == nullptr) {
        return dir.status != 0 ? dir.status : ERROR_INVALID_HANDLE;
    }
    const HANDLE handle = static_cast<HANDLE>(dir.handle);
    dir.handle = nullptr;
    dir.status = ERROR_INVALID_HANDLE;
    return TSearchRec::Platform::StartWith(handle, std::move(dir.finalPath), true, mask, rec);
}

int FindFirstAt(DirRef dir, const std::string& name, const std::string& mask, int /*attr*/,
                TSearchRec& rec) {
    FindClose(rec);
    if (dir == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const std::wstring wideName = EntryName(*dir, name);
    if (!dir->entryIsDirectory || wideName != dir->entryName ||
        wideName.size() * sizeof(wchar_t) > 0xFFFE) {
        return ERROR_FILE_NOT_FOUND;
    }
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<wchar_t*>(wideName.c_str());
    objectName.Length = static_cast<USHORT>(wideName.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &objectName, 0, static_cast<HANDLE>(dir->handle), nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    // Relative to the held parent, the entry itself even when it is a reparse point.
    const NTSTATUS opened = NtCreateFile(
        &handle, kDirectoryAccess, &object, &status, nullptr, 0, kDirectoryShare, FILE_OPEN,
        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
            FILE_OPEN_FOR_BACKUP_INTENT,
        nullptr, 0);
    if (!NT_SUCCESS(opened)) {
        return static_cast<int>(RtlNtStatusToDosError(opened));
    }
    FileIdentity identity;
    // Swapped since the listing (another id), or a junction or link by now: not entered.
    if (!IdentityOf(handle, identity) || (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || identity.id != dir->entryId) {
        CloseHandle(handle);
        return ERROR_FILE_NOT_FOUND;
    }
    // The parent cannot be renamed while it is held, so its path and the name name this one.
    return TSearchRec::Platform::StartWith(handle, dir->path + wideName, false, mask, rec);
}

int FindNext(TSearchRec& rec) {
    if (rec.held.handle == nullptr) {
        return 1;
    }
    return TSearchRec::Platform::ReadMatching(rec);
}

void FindClose(TSearchRec& rec) {
    rec.Name = {};
    if (rec.held.handle != nullptr) {
        CloseHandle(static_cast<HANDLE>(rec.held.handle));
    }
    rec.held = HeldDirectory();
    rec.next = 0;
    rec.filled = 0;
}
