#pragma once

#ifdef _WIN32
#include <future>
#endif

class QApplication;
class QWidget;

// How the program is asked to end: one implementation per platform (TerminationPosix.cpp:
// SIGTERM, SIGINT and SIGHUP; TerminationWin.cpp: console control events, log-off, a WM_CLOSE
// of the main window, which a walk sees when it lets the loop turn). Application forwards to these;
// the rest of the program asks Application.

// From now on a request to end the run turns TerminationRequested() true at once (so that a
// running clean stops after the entry in hand), and as soon as the event loop runs again, and no
// walk runs, `window` is closed as the user would close it (it stores its settings) and every
// event loop ends, a modal dialog's included. `app` owns what this installs; `window` must
// outlive its event loop. A second call does nothing.
void InstallTerminationHandlers(QApplication* app, QWidget* window);

// At the end of the application object: no request reaches it any more.
void RemoveTerminationHandlers();

// Whether a request to end has arrived; once true, it stays true.
bool TerminationRequested();

// A request to end from inside the program (the main window's close asked for while a walk
// runs): handled as a termination signal is. Before InstallTerminationHandlers, only
// TerminationRequested() turns true.
void RequestTermination();

// Whether a walk runs on the user-interface thread, which lets the event loop run only to keep
// the windows alive: meanwhile a request closes nothing, and the close it asks for follows once
// the walk has returned (the walk, seeing TerminationRequested(), stops after the entry in hand).
void SetWalkRunning(bool running);

#ifdef _WIN32
// For the tests: calls the console control handler with `type` (CTRL_CLOSE_EVENT, say) on a
// thread of its own, as the system does, and gives what it will return: true when it handled the
// event, false when it left the process to the system's default, which ends it at once. The
// handler waits for the event loop to close the window: keep the loop running meanwhile.
std::future<bool> CallConsoleControlHandlerForTest(unsigned long type);
#endif
