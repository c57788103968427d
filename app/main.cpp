// The process entry: the platform, the application object, the four windows and the message
// loop.
#include "AppPaths.h"
#include "AppWindows.h"
#include "Application.h"
#include "FormMain.h"
#ifndef _WIN32
#include "DisplayPlatform.h"
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
    // Before the application object, which would abort without a display.
    if (!PrepareDisplayPlatform("quarnel-clean")) {
        return 1;
    }
#endif
    Application app(argc, argv);
    try {
        app.Title = QStringLiteral("Quarnel project cleaner");
        const AppWindows windows(ExeName());
        app.CloseOnTerminationSignals(&windows.Main());
        windows.Main().show();
        app.exec();
    } catch (...) {
        Application::ShowCurrentException();
    }
    return 0;
}
