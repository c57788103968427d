#include "AppWindows.h"

#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"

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
} // namespace

AppWindows::AppWindows(const std::string& exeName) {
    try {
        CreateForm(main, frmMain, exeName);
        // The dialogs belong to the main window, so that the window manager keeps them above it,
        // always-on-top or not.
        CreateForm(settings, frmSettings, main.get());
        CreateForm(about, frmAbout, main.get());
        CreateForm(log, frmLog);
    } catch (...) {
        DestroyAll();
        throw;
    }
    main->setAttribute(Qt::WA_QuitOnClose, true);
    settings->setAttribute(Qt::WA_QuitOnClose, false);
    about->setAttribute(Qt::WA_QuitOnClose, false);
    log->setAttribute(Qt::WA_QuitOnClose, false);
}

AppWindows::~AppWindows() {
    DestroyAll();
}

void AppWindows::DestroyAll() {
    DestroyForm(log, frmLog);
    DestroyForm(about, frmAbout);
    DestroyForm(settings, frmSettings);
    DestroyForm(main, frmMain);
}
