#include "Application.h"

#include <QFont>
#include <QMessageBox>
#include <QScreen>

#include "ProgramPicture.h"
#include "Screen.h"
#include "Termination.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows are laid out in pixels for these narrow fonts; Linux desktops rarely have them,
    // and a wider stand-in would cut the labels.
    for (const char* family : {"Tahoma", "MS Sans Serif"}) {
        QFont::insertSubstitutions(QString::fromLatin1(family),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    }
    // The window list and task bar show the program's own picture; on Wayland the desktop file
    // name is also the application's id, which finds the desktop entry. (On X the entry's
    // StartupWMClass names the window class, which is the command's name.)
    setWindowIcon(ProgramIcon());
    setDesktopFileName(QStringLiteral(QC_APP_ID));
    SetExceptionBox([](const std::exception* e) {
        if (auto* app = qobject_cast<Application*>(QCoreApplication::instance())) {
            app->ShowException(e);
        }
    });
    SetScreenSizeSource([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return ScreenSize{};
        }
        const QSize size = screen->geometry().size();
        return ScreenSize{size.width(), size.height()};
    });
}

Application::~Application() {
    RemoveTerminationHandlers();
    SetScreenSizeSource({});
    SetExceptionBox(nullptr);
}

void Application::ShowException(const std::exception* e) {
    const QString message = e != nullptr ? QString::fromLocal8Bit(e->what()) : QString();
    QMessageBox::critical(nullptr, Title, message);
}

void Application::CloseOnTerminationSignals(QWidget* window) {
    InstallTerminationHandlers(this, window);
}

bool Application::TerminationRequested() {
    return ::TerminationRequested();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}
