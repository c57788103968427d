#include "SingleInstance.h"

#include <windows.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "RaiseWindow.h"

namespace {
// The class of the hidden message window through which the running instance hears of later
// starts; its window name tells which settings file it is for.
constexpr wchar_t kReceiverClass[] = L"QuarnelCleanInstance";
constexpr wchar_t kRaiseMessage[] = L"QuarnelCleanRaise";
// Between taking the mutex and making its message window, the first start leaves a moment in
// which it cannot be found yet.
constexpr int kFindTries = 20;
constexpr DWORD kFindPauseMs = 50;

// The name of the mutex and of the message window for the settings file `iniPath`: its path
// hashed, in upper case, since Windows names one file in any letter case.
std::wstring InstanceName(const std::string& iniPath) {
    QString path = QString::fromStdString(iniPath);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray hash =
        QCryptographicHash::hash(path.toUpper().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return L"quarnel-clean-" + QString::fromLatin1(hash).toStdWString();
}

UINT RaiseMessage() {
    static const UINT message = RegisterWindowMessageW(kRaiseMessage);
    return message;
}

// Whether the running instance's message window took the request. The mutex's holder is alive,
// so a message posted is a message that it reads, if only after the clean it runs has ended.
bool SendRaiseRequest(const std::wstring& name) {
    for (int attempt = 0; attempt < kFindTries; ++attempt) {
        const HWND receiver = FindWindowExW(HWND_MESSAGE, nullptr, kReceiverClass, name.c_str());
        if (receiver != nullptr) {
            // This start is the one the user just made, so it may hand the foreground on: the
            // running instance may then bring its window to the front.
            DWORD process = 0;
            GetWindowThreadProcessId(receiver, &process);
            AllowSetForegroundWindow(process);
            return PostMessageW(receiver, RaiseMessage(), 0, 0) != 0;
        }
        Sleep(kFindPauseMs);
    }
    return false;
}

void Raise(QWidget* window) {
    RaiseWindow(window);
    // Qt only flashes the task bar button of a program that is not in the foreground; the
    // later start allowed this one to take it.
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        const auto hwnd = reinterpret_cast<HWND>(window->winId());
        if (IsIconic(hwnd)) {
            ShowWindow(hwnd, SW_RESTORE);
        }
        SetForegroundWindow(hwnd);
    }
}

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RaiseMessage()) {
        auto* window = reinterpret_cast<QPointer<QWidget>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (window != nullptr && *window) {
            Raise(*window);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

struct SingleInstance::State {
    // Owned while this start is the running one; the system lets go of a mutex whose owner ended,
    // however it ended (the next owner sees it abandoned and takes it).
    HANDLE mutex = nullptr;
    bool owned = false;
    HWND receiver = nullptr;
    QPointer<QWidget> window;

    ~State() {
        if (receiver != nullptr) {
            DestroyWindow(receiver);
        }
        if (owned) {
            ReleaseMutex(mutex);
        }
        if (mutex != nullptr) {
            CloseHandle(mutex);
        }
    }
};

SingleInstance::SingleInstance(const std::string& iniPath) : state(std::make_unique<State>()) {
    const std::wstring name = InstanceName(iniPath);
    // In the session's own namespace: another user's session is another desktop.
    state->mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (state->mutex == nullptr) {
        return; // no mutex to be had: this start runs on its own
    }
    switch (WaitForSingleObject(state->mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        state->owned = true;
        break;
    case WAIT_TIMEOUT:
        handedOver = SendRaiseRequest(name);
        unanswered = !handedOver;
        return;
    default:
        return;
    }
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ReceiverProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kReceiverClass;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return;
    }
    // A message-only window: never shown, found only by FindWindowEx under HWND_MESSAGE. The
    // message loop of the thread that makes it (Qt's) delivers its messages.
    state->receiver = CreateWindowExW(0, kReceiverClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, module, nullptr);
    if (state->receiver != nullptr) {
        SetWindowLongPtrW(state->receiver, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(&state->window));
    }
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::RaiseOnRequest(QWidget* window) {
    state->window = window;
}
