// The process entry: the application object, the four windows and the message loop.
#include "AppPaths.h"
#include "AppWindows.h"
#include "Application.h"
#include "FormMain.h"

int main(int argc, char** argv) {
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
