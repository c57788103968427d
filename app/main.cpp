// The process entry: the application object and the four windows, created hidden in this order
// and destroyed in the reverse order after the loop.
#include <memory>

#include "AppPaths.h"
#include "Application.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"

namespace {
// Creates a window into its global pointer, which stays null when the construction throws.
template <class Form, class... Args>
std::unique_ptr<Form> CreateForm(Form*& global, Args&&... args) {
    auto form = std::make_unique<Form>(std::forward<Args>(args)...);
    global = form.get();
    return form;
}
} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    try {
        app.Title = QStringLiteral("Quarnel project cleaner");
        auto main = CreateForm(frmMain, ExeName());
        // Only the main window ends the program when it closes.
        main->setAttribute(Qt::WA_QuitOnClose, true);
        auto settings = CreateForm(frmSettings);
        auto about = CreateForm(frmAbout);
        auto log = CreateForm(frmLog);
        for (QWidget* other :
             {static_cast<QWidget*>(settings.get()), static_cast<QWidget*>(about.get()),
              static_cast<QWidget*>(log.get())}) {
            other->setAttribute(Qt::WA_QuitOnClose, false);
        }
        app.CloseOnTerminationSignals(main.get());

        main->show();
        app.exec();

        log.reset();
        frmLog = nullptr;
        about.reset();
        frmAbout = nullptr;
        settings.reset();
        frmSettings = nullptr;
        main.reset();
        frmMain = nullptr;
    } catch (...) {
        Application::ShowCurrentException();
    }
    return 0;
}
