#include "AppWindows.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "CLog.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "ProgramPicture.h"

namespace {
template <class Form, class... Args>
void CreateForm(std::unique_ptr<Form>& owner, Form*& global, Args&&... args) {
    owner = std::make_unique<Form>(std::forward<Args>(args)...);
    global = owner.get();
}

template <class Form> void DestroyForm(std::unique_ptr<Form>& owner, Form*& global) {
    owner.reset();
    global = nullptr;
}

// The main window's actions that open the two dialogs and the log window.
constexpr const char* kDialogActions[] = {"actShowSettings", "actShowAbout", "actShowLog"};
} // namespace

AppWindows::AppWindows(const std::string& exeName, Dialogs dialogs) {
    // The window list and task bar show the program's own picture.
    if (dialogs == Dialogs::Now) {
        QApplication::setWindowIcon(ProgramIcon());
    }
    if (dialogs == Dialogs::AfterFirstPaint) {
        // The main window logs its start when it is shown, before the log window exists.
        CLog* clog = CLog::Instance();
        clog->callback = &AppWindows::KeepEarlyLine;
        clog->callbackData = this;
    }
    try {
        CreateForm(main, frmMain, exeName);
        if (dialogs == Dialogs::Now) {
            MakeDialogs();
            MakeLogWindow();
        }
    } catch (...) {
        DestroyAll();
        throw;
    }
    main->setAttribute(Qt::WA_QuitOnClose, true);
    if (dialogs == Dialogs::AfterFirstPaint) {
        EnableDialogActions(false);
        main->installEventFilter(this);
    }
}

AppWindows::~AppWindows() {
    DestroyAll();
}

bool AppWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main.get() && event->type() == QEvent::Paint) {
        main->removeEventFilter(this);
        // Once this paint is done and on its way to the screen.
        QTimer::singleShot(0, this, [this] {
            QApplication::setWindowIcon(ProgramIcon());
            MakeDialogs();
            MakeLogWindow();
            // The log window takes over as the log's receiver, after the lines kept until now.
            main->ConnectLogWindow();
            for (const std::string& line : earlyLines) {
                TfrmLog::OnLog(log.get(), line.c_str());
            }
            earlyLines = {};
            EnableDialogActions(true);
        });
    }
    return QObject::eventFilter(watched, event);
}

void AppWindows::MakeDialogs() {
    // The dialogs belong to the main window, so that the window manager keeps them above it,
    // always-on-top or not.
    CreateForm(settings, frmSettings, main.get());
    CreateForm(about, frmAbout, main.get());
    settings->setAttribute(Qt::WA_QuitOnClose, false);
    about->setAttribute(Qt::WA_QuitOnClose, false);
}

void AppWindows::EnableDialogActions(bool enabled) {
    for (const char* name : kDialogActions) {
        if (auto* action = main->findChild<QAction*>(QLatin1String(name))) {
            action->setEnabled(enabled);
        }
    }
}

void AppWindows::MakeLogWindow() {
    CreateForm(log, frmLog);
    log->setAttribute(Qt::WA_QuitOnClose, false);
}

void AppWindows::KeepEarlyLine(void* context, const char* line) {
    static_cast<AppWindows*>(context)->earlyLines.emplace_back(line);
}

void AppWindows::DestroyAll() {
    if (CLog::Exists() && CLog::Instance()->callbackData == this) {
        CLog::Instance()->callback = nullptr;
        CLog::Instance()->callbackData = nullptr;
    }
    DestroyForm(log, frmLog);
    DestroyForm(about, frmAbout);
    DestroyForm(settings, frmSettings);
    DestroyForm(main, frmMain);
}
