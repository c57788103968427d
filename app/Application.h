#pragma once

#include <QApplication>
#include <QString>
#include <exception>

class QSocketNotifier;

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
    static void ShowCurrentException();

    // From now on SIGTERM, SIGINT and SIGHUP close `window` as the user would, so that it stores
    // its settings before the program ends. The window must outlive the application object's
    // event loop.
    void CloseOnTerminationSignals(QWidget* window);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QSocketNotifier* signalNotifier = nullptr;
};

// A slot that runs `handler` on `object` and shows what it throws as the event loop would. Qt's
// own frames are not exception-safe, so the program's handlers catch here, before an exception
// would unwind through them; Application::notify stays the last resort.
template <class Object> auto Guarded(Object* object, void (Object::*handler)()) {
    return [object, handler] {
        try {
            (object->*handler)();
        } catch (...) {
            Application::ShowCurrentException();
        }
    };
}
