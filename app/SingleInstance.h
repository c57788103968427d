#pragma once

#include <memory>
#include <string>

class QWidget;

// One running program per settings file in the user's session, so that two instances never
// overwrite each other's ticks and directory at close. The first start holds a lock for the
// settings file and waits for requests; a later start for the same settings file hands the
// running one a request to show its window, and ends.
//   - Linux: a flock() lock and a local (AF_UNIX) socket, both in $XDG_RUNTIME_DIR. The socket
//     is named through the directory's descriptor (/proc/self/fd/N/...), so that its address
//     fits whatever the directory's path and names the directory checked (without /proc
//     nothing listens, and later starts say so). The running instance reads one short request of
//     each peer within a second, answers it and closes; it holds only a few peers at a time and
//     drops the rest, so that no client holds its descriptors.
//   - Windows: a named mutex in the session's namespace and a hidden message window, which the
//     later start finds, allows to take the foreground, and posts the request to.
// Needs the application object; the object must outlive the windows, so that the lock is let go
// only after the settings have been stored.
class SingleInstance {
public:
    // `iniPath`: the settings file the instance is named after (two copies of the program that
    // keep their files apart are two programs). Takes the lock when it is free and listens for
    // later starts; when a running instance holds it, hands that one the request to show its
    // window. A lock left by an instance that crashed is free again (the system lets it go with
    // its process), and its socket is replaced.
    explicit SingleInstance(const std::string& iniPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when a running instance took the request (or, busy, has it waiting): this start is
    // to end at once, without reading or writing the settings. False when this start is the running
    // one, when no lock could be had, or (Linux) when the session has no $XDG_RUNTIME_DIR fit for
    // use (absolute, a directory of the user's own that nobody else may enter): then it runs
    // normally.
    bool HandedOver() const { return handedOver; }

    // True when a running instance holds the lock but could not be reached within a few seconds
    // (nothing listens where it should): this start is to say so and end without reading or
    // writing the settings, as a second window on them would overwrite the first one's.
    bool Unanswered() const { return unanswered; }

    // From now on each request of a later start brings `window` to the front and restores it
    // when minimized (keeping it maximized when it was). `window` may go before this object.
    void RaiseOnRequest(QWidget* window);

private:
    struct State;
    std::unique_ptr<State> state;
    bool handedOver = false;
    bool unanswered = false;
};
