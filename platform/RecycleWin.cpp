#include "Recycle.h"

#include <windows.h>

#include <shellapi.h>

#include "SystemModal.h"
#include "Win32.h"

namespace {
// The shell's own flags, and no other: no confirmation, to the bin, and a question before an
// entry that the bin cannot take would be deleted for good.
constexpr FILEOP_FLAGS kRecycleFlags = FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;
static_assert(kRecycleFlags == 0x4050);
} // namespace

int SendToRecycleBin(DirRef dir, const std::string& name) {
    if (dir == nullptr || !IsPlainEntryName(name)) {
        return ERROR_INVALID_NAME;
    }
    // The shell takes no "\\?\" paths. A list of one item: the path and two terminating zeros.
    std::wstring from = WithoutLongPrefix(dir->path) + EntryName(*dir, name);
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
