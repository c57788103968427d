// The process entry: the platform, the application object, the four windows and the message
// loop.
#include "AppPaths.h"
#include "AppWindows.h"
#include "Application.h"
#include "DisplayPlatform.h"
#include "FormMain.h"
#include "ProcessEnd.h"

int main(int argc, char** argv) {
    // Before the application object, which would abort without a display.
    if (!PrepareDisplayPlatform("quarnel-clean")) {
        return 1;
    }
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
    EndBeforeWaylandTeardown();
    return 0;
}
