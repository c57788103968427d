#pragma once

#include <memory>
#include <string>

class QWidget;

// One running program per settings file in the user's session, so that two instances never
// overwrite each other's ticks and directory at close. The first start holds a lock and listens
// on a local socket, both in $XDG_RUNTIME_DIR; a later start for the same settings file hands the
// running one a request to show its window, and ends.
// Linux only: the Windows build has a stand-in that never finds a running instance, so there
// every start runs on its own.
// Needs the application object; the object must outlive the windows, so that the lock is let go
// only after the settings have been stored.
class SingleInstance {
public:
    // `iniPath`: the settings file the instance is named after (two copies of the program that
    // keep their files apart are two programs). Takes the lock when it is free and listens for
    // later starts; when a running instance holds it, hands that one the request to show its
    // window. A lock left by an instance that crashed is free again (the kernel lets it go with
    // its process), and its socket is replaced.
    explicit SingleInstance(const std::string& iniPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when a running instance took the request: this start is to end at once, without
    // reading or writing the settings. False when this start is the running one, when the
    // instance holding the lock did not answer, or when the session has no $XDG_RUNTIME_DIR
    // fit for use (absolute, a directory of the user's own that nobody else may enter): then it
    // runs normally.
    bool HandedOver() const { return handedOver; }

    // From now on each request of a later start brings `window` to the front and restores it
    // when minimized (keeping it maximized when it was). `window` may go before this object.
    void RaiseOnRequest(QWidget* window);

private:
    struct State;
    std::unique_ptr<State> state;
    bool handedOver = false;
};
