#include "Recycle.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

#include "DirRef.h"
#include "RecycleTesting.h"
#include "SystemModal.h"
#include "WalkSeamTesting.h"
#include "Win32.h"
#include "WinPath.h"

namespace {
// The shell's own flags, and no other: no confirmation, to the bin, and a question before an
// entry that the bin cannot take would be deleted for good.
constexpr FILEOP_FLAGS kRecycleFlags = FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;
static_assert(kRecycleFlags == 0x4050);

// 0 when the plain path `path`, parsed as Win32 parses it, reaches the entry that `dir` holds
// in hand; otherwise the code of the refusal. The shell takes only such paths, and Win32 drops
// trailing dots and spaces and maps device names, so a path through "a." would name "a".
DWORD CheckNamesTheEntry(const HeldDirectory& dir, const std::wstring& path) {
    // Beyond MAX_PATH the shell's handling is not ours to rely on.
    if (path.size() >= MAX_PATH) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    if (!winpath::KeepsItsComponents(Narrow(path))) {
        return ERROR_INVALID_NAME;
    }
    // What the system resolves the path to: the entry itself, links not followed.
    const HANDLE resolved = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (resolved == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error != 0 ? error : ERROR_INVALID_NAME;
    }
    FileIdentity entry;
    const bool known = IdentityOf(resolved, entry);
    CloseHandle(resolved);
    FileIdentity held;
    if (!known || !IdentityOf(dir.handle, held) || entry.volume != held.volume ||
        entry.id != dir.entryId) {
        return ERROR_INVALID_NAME;
    }
    return 0;
}
} // namespace

int SendToRecycleBin(DirRef dir, const std::string& name) {
    if (dir == nullptr || !IsPlainEntryName(name) || dir->entryName.empty() ||
        EntryName(*dir, name) != dir->entryName) {
        return ERROR_INVALID_NAME;
    }
    // The shell takes no "\\?\" paths. A list of one item: the path and two terminating zeros.
    std::wstring from = WithoutLongPrefix(dir->path) + dir->entryName;
    if (const DWORD refused = CheckNamesTheEntry(*dir, from); refused != 0) {
        return static_cast<int>(refused);
    }
    walk_seam_testing::Reach(walk_seam_testing::Seam::Recycling, dir->path, dir->entryName,
                             dir->entryId);
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW request{};
    request.hwnd = GetDesktopWindow();
    request.wFunc = FO_DELETE;
    request.pFrom = from.c_str();
    request.pTo = nullptr;
    request.fFlags = kRecycleFlags;
    // The shell may ask before it deletes for good (from whichever thread it shows that on):
    // its question must not open below the program's stay-on-top windows.
    const SystemModalScope shellMayAsk;
    const int result = SHFileOperationW(&request);
    if (result != 0) {
        return result;
    }
    // It ran, yet moved nothing (the bin could not be reached, the user said no).
    return request.fAnyOperationsAborted ? ERROR_CANCELLED : 0;
}

bool IsNotTheListedEntry(int) {
    return false;
}

// Nothing to hold: the shell finds the bin for each request and writes its records itself.
struct RecycleSession::State {};

RecycleSession::RecycleSession() : state(std::make_unique<State>()) {}

RecycleSession::RecycleSession(DirRef, std::string) : state(std::make_unique<State>()) {}

RecycleSession::~RecycleSession() = default;

// The listed entry's file id is the held directory's, which the guard compares.
int RecycleSession::Send(DirRef dir, const std::string& name, std::uint64_t, const std::string&) {
    recycle_testing::ReachMoment(recycle_testing::Moment::BeforeLook, dir, name);
    return SendToRecycleBin(dir, name);
}

void RecycleSession::End() {}

namespace recycle_testing {

// The shell writes its records itself: there is no flush of the program's to leave out or count.
void SkipFlush(bool) {}

int Flushes() {
    return 0;
}

} // namespace recycle_testing
