#include "Application.h"

#include <QFont>
#include <QMessageBox>
#include <QScreen>

#include "DeferredIconStyle.h"
#include "MessageBoxOnScreen.h"
#include "ModalStacking.h"
#include "Screen.h"
#include "StandInFont.h"
#include "SystemModal.h"
#include "Termination.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows are laid out in pixels for these narrow fonts; Linux desktops rarely have them,
    // and a wider stand-in would cut the labels.
    for (const char* family : {"Tahoma", "MS Sans Serif"}) {
        QFont::insertSubstitutions(QString::fromLatin1(family),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    }
    // The log's fixed-pitch font, by one of the same widths.
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
                                QStringLiteral("DejaVu Sans Mono")});
    // The names Windows gives its dialog font (under Wine the menus' and message boxes' too),
    // which map to a face of the system's choosing: Tahoma, as Windows maps them, or one of its
    // widths.
    const QStringList dialogFontNames = {QStringLiteral("MS Shell Dlg"),
                                         QStringLiteral("MS Shell Dlg 2")};
    for (const QString& family : dialogFontNames) {
        QFont::insertSubstitutions(
            family,
            {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    }
    // The style the program would have, without reading icons that the start does not show.
    setStyle(new DeferredIconStyle(style()->name()));
    // After the style, which resets the fonts of the kinds of widgets to the platform's.
    UseStandInsForPlatformFonts(dialogFontNames);
    // On Wayland the desktop file name is also the application's id, which finds the desktop
    // entry. (On X the entry's StartupWMClass names the window class, which is the command's
    // name.) The window icon is AppWindows' to set.
    setDesktopFileName(QStringLiteral(QC_APP_ID));
    SetExceptionBox([](const std::exception* e) {
        if (auto* app = qobject_cast<Application*>(QCoreApplication::instance())) {
            app->ShowException(e);
        }
    });
    // A modal window, the system's questions included, is never hidden behind a window of the
    // program's that stays on top.
    auto* stacking = new ModalStacking(this);
    installEventFilter(stacking);
    installEventFilter(new MessageBoxOnScreen(this));
    SetSystemModalHandler([stacking](bool begins) {
        if (begins) {
            stacking->SystemModalBegins();
        } else {
            stacking->SystemModalEnds();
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
    SetSystemModalHandler({});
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
