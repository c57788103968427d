// wizard-probe TITLE: goes through a wizard of the installer or of its uninstaller as a user who
// takes every page's default, for check-windows-package.sh under Wine.
//
// It waits for a dialog window whose title starts with TITLE, then for each page the wizard
// shows prints one line,
//     page "<the page's header, or (full window)>" title "<the wizard window's title>"
// and presses the wizard's default button (Next, I Agree, Install, Uninstall, Finish) once it is
// enabled. On the page that installs or removes the files it presses only "Close", which that
// page offers once it is done unless it goes on to the next page by itself. It ends with 0 when
// the wizard's window is gone, and with 1, saying what it last saw, when a wait passes its
// deadline.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kHeaderTitleId = 1037; // the Modern UI's header title on the wizard window
constexpr DWORD kAnswerMs = 5000;
constexpr ULONGLONG kWindowMs = 60'000;
constexpr ULONGLONG kWizardMs = 180'000;

// A window's text as the window's own thread answers it: the answer comes once the thread is
// back in its message loop, after what the page does when it is shown.
std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    if (window == nullptr ||
        SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0],
                            reinterpret_cast<LPARAM>(text), SMTO_BLOCK, kAnswerMs, &copied) == 0) {
        return {};
    }
    return std::wstring(text, copied);
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

struct Search {
    std::wstring prefix;
    HWND found = nullptr;
};

BOOL CALLBACK TakeWizard(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t className[32] = {};
    wchar_t title[512] = {};
    if (IsWindowVisible(window) && GetClassNameW(window, className, 32) > 0 &&
        std::wstring(className) == L"#32770" && GetWindowTextW(window, title, 512) > 0 &&
        std::wstring(title).starts_with(search->prefix)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The page the wizard shows: its visible inner dialog.
HWND ShownPage(HWND wizard) {
    for (HWND child = FindWindowExW(wizard, nullptr, L"#32770", nullptr); child != nullptr;
         child = FindWindowExW(wizard, child, L"#32770", nullptr)) {
        if (IsWindowVisible(child)) {
            return child;
        }
    }
    return nullptr;
}

// The header of the page that installs or removes the files, while it works.
bool IsWorking(const std::wstring& header) {
    return header == L"Installing" || header == L"Uninstalling";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wizard-probe TITLE\n");
        return 2;
    }
    Search search{argv[1]};
    const ULONGLONG start = GetTickCount64();
    while (search.found == nullptr) {
        EnumWindows(TakeWizard, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) {
            if (GetTickCount64() - start > kWindowMs) {
                std::fprintf(stderr, "wizard-probe: no window titled \"%s...\" within %llu s\n",
                             Utf8(search.prefix).c_str(), kWindowMs / 1000);
                return 1;
            }
            Sleep(50);
        }
    }
    const HWND wizard = search.found;
    HWND lastPage = nullptr;
    bool pressed = false;
    bool working = false;
    std::wstring header;
    std::wstring title;
    while (IsWindow(wizard)) {
        if (GetTickCount64() - start > kWizardMs) {
            std::fprintf(stderr,
                         "wizard-probe: the wizard still runs after %llu s, on page \"%s\" "
                         "(title \"%s\", %s)\n",
                         kWizardMs / 1000, Utf8(header).c_str(), Utf8(title).c_str(),
                         pressed ? "pressed" : "not pressed");
            return 1;
        }
        const HWND page = ShownPage(wizard);
        if (page != nullptr && page != lastPage) {
            lastPage = page;
            pressed = false;
            title = TextOf(wizard);
            const HWND headerTitle = GetDlgItem(wizard, kHeaderTitleId);
            // Welcome and Finish hide the header and fill the window.
            header = IsWindowVisible(headerTitle) ? TextOf(headerTitle) : L"(full window)";
            std::printf("page \"%s\" title \"%s\"\n", Utf8(header).c_str(), Utf8(title).c_str());
            std::fflush(stdout);
            working = IsWorking(header);
        } else if (page != nullptr && !pressed) {
            const HWND button = GetDlgItem(wizard, IDOK);
            if (button != nullptr && IsWindowEnabled(button) &&
                (!working || TextOf(button) == L"&Close")) {
                PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
                pressed = true;
            }
        }
        Sleep(20);
    }
    return 0;
}
