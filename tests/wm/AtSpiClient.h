#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "TempTree.h"

namespace wm {

// A private session bus (dbus-daemon with a configuration of its own, nothing to activate) and
// the accessibility bus on it, as a desktop starts them for a screen reader
// (at-spi-bus-launcher, which starts the bus's dbus-daemon, and the registry the bus starts),
// switched on. Everything lives in `dir`; nothing reaches a bus of the session's. This process
// adopts what the launcher starts, so that each is ended by its pid; the children it had before
// are left to whoever started them. Throws when a part is missing or does not come up.
class AtSpiBuses {
public:
    explicit AtSpiBuses(const std::string& dir);
    ~AtSpiBuses();
    AtSpiBuses(const AtSpiBuses&) = delete;
    AtSpiBuses& operator=(const AtSpiBuses&) = delete;

    const std::string& SessionAddress() const { return session; }
    const std::string& RuntimeDir() const { return runtime; }
    const std::string& A11yAddress() const { return a11y; }

    // Whether at-spi2-core is installed (the launcher is where Debian puts it).
    static bool Available();

private:
    void Shutdown();

    std::string runtime;
    std::string session;
    std::string a11y;
    pid_t sessionBus = -1;
    pid_t launcher = -1;
    // The children this process had before (a desktop's server and window manager): not ours to
    // end.
    std::vector<pid_t> others;
};

// One accessible object on the bus: its connection's name and its path.
struct Accessible {
    QString service;
    QString path;
    bool operator==(const Accessible&) const = default;
};

// One event as a screen reader receives it.
struct AtSpiEvent {
    QString kind;   // "Focus" or the state's name of a StateChanged ("checked", "focused")
    int detail = 0; // a state change's new value
    QString path;
};

// A client of the accessibility bus that asks as a screen reader asks (its own connection,
// blocking calls with a deadline each) and hears focus and state-change events once Listen()
// has registered for them.
class AtSpiClient : public QObject {
    Q_OBJECT

public:
    explicit AtSpiClient(const std::string& address);
    ~AtSpiClient() override;

    // Registers with the registry for focus and state-change events, as a screen reader does
    // at its start (before the program starts, so that it sends them from the first).
    void Listen();

    // The application named `name` once it is on the bus.
    std::optional<Accessible> WaitForApplication(const QString& name,
                                                 std::chrono::milliseconds limit);
    // The first object below `from` (depth first) with that name and role name.
    std::optional<Accessible> Find(const Accessible& from, const QString& name,
                                   const QString& role);
    QString Name(const Accessible& object);
    QString RoleName(const Accessible& object);
    std::vector<Accessible> Children(const Accessible& object);
    // AT-SPI's state bits (ENABLED 8, SENSITIVE 24, CHECKED 4, FOCUSED 12).
    bool HasState(const Accessible& object, int bit);
    std::vector<QString> ActionNames(const Accessible& object);
    // DoAction by the action's name: the answer, or nullopt for none but an error (an action
    // that the object does not offer now).
    std::optional<bool> DoAction(const Accessible& object, const QString& action);
    // EditableText's SetTextContents: the answer, nullopt for an error.
    std::optional<bool> SetText(const Accessible& object, const QString& text);

    // The events heard so far, in the order they came.
    std::vector<AtSpiEvent> events;
    // Lets the events that have arrived in.
    void Pump();

private slots:
    void OnStateChanged(const QDBusMessage& message);
    void OnFocus(const QDBusMessage& message);

private:
    QDBusMessage Call(const Accessible& object, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments = {});

    QString name;
    QDBusConnection bus;
};

} // namespace wm
