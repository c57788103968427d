#include "FindFile.h"

#include <windows.h>
#include <winternl.h>

#include <shlwapi.h>

#include <cstring>

#include "FileUtils.h"
#include "WalkSeamTesting.h"
#include "Win32.h"
#include "WinPath.h"

namespace {

// What the walk needs of a directory it holds: to list it, to open entries relative to it and
// to ask its id and final path. No DELETE access, and no FILE_SHARE_DELETE for anyone else.
constexpr ACCESS_MASK kDirectoryAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kDirectoryShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// One listing call's worth of entries.
constexpr std::size_t kListingBytes = 64 * 1024;

bool SelectsEverything(const std::string& filePart) {
    return filePart == "*.*" || filePart == "*";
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
            const DWORD attributes = entry->FileAttributes;
            const bool realDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                       (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            NarrowInto(held.entryText, held.entryName.data(), held.entryName.size());
            rec.Name = held.entryText;
            rec.Attr = static_cast<int>(attributes & (faAnyFile & ~faDirectory & ~faVolumeID)) |
                       (realDirectory ? faDirectory : 0);
            held.entryId = static_cast<std::uint64_t>(entry->FileId.QuadPart);
            held.entryIsDirectory = realDirectory;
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
            return 1;
        }
        if (finalPath.back() != L'\\') {
            finalPath.push_back(L'\\');
        }
        rec.held.handle = handle;
        // Below the top only a mount point could be a root, and that is a reparse point, not
        // entered.
        rec.held.volumeRoot = top && IsVolumeRoot(finalPath);
        rec.held.path = std::move(finalPath);
        rec.filePart.assign(mask, ExtractFilePath(mask).size());
        rec.everything = SelectsEverything(rec.filePart);
        rec.widePart = rec.everything ? std::wstring() : Widen(rec.filePart);
        if (!ListMore(rec, true) || ReadMatching(rec) != 0) {
            FindClose(rec);
            return 1;
        }
        return 0;
    }
};

TSearchRec::~TSearchRec() {
    FindClose(*this);
}

int FindFirst(const std::string& mask, int /*attr*/, TSearchRec& rec) {
    FindClose(rec);
    const std::string dirPart = ExtractFilePath(mask);
    // The top directory is opened by its path, links in it followed.
    const HANDLE handle =
        CreateFileW(dirPart.empty() ? L"." : Widen(dirPart).c_str(), kDirectoryAccess,
                    kDirectoryShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 1;
    }
    FileIdentity identity;
    if (!IdentityOf(handle, identity) || (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        return 1;
    }
    return TSearchRec::Platform::StartWith(handle, FinalPathOf(handle), true, mask, rec);
}

int FindFirstAt(DirRef dir, const std::string& name, const std::string& mask, int /*attr*/,
                TSearchRec& rec) {
    FindClose(rec);
    if (dir == nullptr) {
        return 1;
    }
    const std::wstring wideName = EntryName(*dir, name);
    if (!dir->entryIsDirectory || wideName != dir->entryName ||
        wideName.size() * sizeof(wchar_t) > 0xFFFE) {
        return 1;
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
        return 1;
    }
    FileIdentity identity;
    // Swapped since the listing (another id), or a junction or link by now: not entered.
    if (!IdentityOf(handle, identity) || (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || identity.id != dir->entryId) {
        CloseHandle(handle);
        return 1;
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
