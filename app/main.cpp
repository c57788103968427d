// The process entry: the command line's options, the platform, the application object, the
// one running instance, the four windows and the message loop.
#include <QMessageBox>
#include <string>

#include "AppPaths.h"
#include "AppWindows.h"
#include "Application.h"
#include "CommandLine.h"
#include "CommandLineOutput.h"
#include "DisplayPlatform.h"
#include "FileVersion.h"
#include "FindFile.h"
#include "FormMain.h"
#include "ProcessEnd.h"
#include "SessionBus.h"
#include "SingleInstance.h"

namespace {
constexpr const char* kTitle = "Quarnel project cleaner";

// The status of a command line the program cannot follow, as command-line programs use it.
constexpr int kUsageError = 2;
} // namespace

int main(int argc, char** argv) {
    // Before any display is opened, so that they also answer where there is none.
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    switch (commandLine.request) {
    case CommandLineRequest::UnknownOption:
        ShowCommandLineText(UnknownOptionText(commandLine.unknownOption), CommandLineStream::Error,
                            kTitle);
        return kUsageError;
    case CommandLineRequest::Help:
        return ShowCommandLineText(UsageText(), CommandLineStream::Output, kTitle) ? 0 : 1;
    case CommandLineRequest::Version:
        return ShowCommandLineText(VersionText(GetFileVersionText(ExeName())),
                                   CommandLineStream::Output, kTitle)
                   ? 0
                   : 1;
    case CommandLineRequest::Run:
        break;
    }

    // Before the instance's socket and the windows take theirs, so that a walk has room.
    RaiseDescriptorLimit();
    // Before the application object, which would abort without a display.
    if (!PrepareDisplayPlatform("quarnel-clean")) {
        return 1;
    }
    // Before the application object too, whose accessibility bridge reaches for the bus.
    PrepareSessionBus();
    Application app(argc, argv);
    int status = 0;
    try {
        app.Title = QString::fromLatin1(kTitle);
        const std::string exeName = ExeName();
        SingleInstance instance(IniFilePath(exeName));
        // A second start that handed over to the running one ends here, with nothing read or
        // stored (and past the same end as the first, below); so does one that could not reach
        // the running one, having said so.
        if (instance.Unanswered()) {
            QMessageBox::warning(nullptr, app.Title,
                                 QStringLiteral("The program is already running with the same "
                                                "settings file, but does not answer. Switch to "
                                                "its window, or end it and start again."));
            status = 1;
        } else if (!instance.HandedOver()) {
            const AppWindows windows(exeName, AppWindows::Dialogs::AfterFirstPaint);
            instance.RaiseOnRequest(&windows.Main());
            app.CloseOnTerminationSignals(&windows.Main());
            windows.Main().show();
            app.exec();
        }
    } catch (...) {
        Application::ShowCurrentException();
    }
    EndBeforeWaylandTeardown(status);
    return status;
}
