#pragma once

#include <QApplication>
#include <QString>
#include <exception>

#include "Guarded.h"

// The application object: its title names the program in error boxes, and an exception that
// escapes an event handler is shown in such a box while the loop goes on.
class Application : public QApplication {
    Q_OBJECT

public:
    // Also answers the core's screen-size questions from the primary screen.
    Application(int& argc, char** argv);
    ~Application() override;

    QString Title;

    // An error box titled with Title, with the exception's message; an empty message for an
    // exception that is not a std::exception (e == nullptr).
    void ShowException(const std::exception* e);

    // Shows the exception being handled (call only inside a catch block) the way the event loop
    // shows one that escapes a handler: for code that must go on after a handler failed.
    static void ShowCurrentException() { ::ShowCurrentException(); }

    // From now on SIGTERM, SIGINT and SIGHUP end the run: TerminationRequested() turns true at
    // once (so that a running clean stops after the entry in hand), and as soon as the event
    // loop runs again `window` is closed as the user would close it, so that it stores its
    // settings, and every event loop ends, a modal dialog's included. The window must outlive
    // the application object's event loop. On Windows the same holds for a console control
    // event and for log-off (the session manager's commitDataRequest); a WM_CLOSE posted to
    // `window` turns TerminationRequested() true while it waits, and closes the window through
    // Qt's close event once the loop runs. While a walk runs, the close waits until it has
    // returned (Termination.h).
    void CloseOnTerminationSignals(QWidget* window);

    // Whether a termination signal has arrived; once true, it stays true.
    static bool TerminationRequested();

    bool notify(QObject* receiver, QEvent* event) override;
};
