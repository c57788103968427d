/*
 * Starts a session bus and an accessibility bus of the test's own, then talks to a program over
 * the latter as a screen reader would. AtSpiBuses brings up the session bus first, because the
 * launcher needs its address, and asks the launcher for the accessibility bus's address, which an
 * AtSpiClient then connects to. The client's queries are blocking calls whose failures come back
 * as empty, false or nullopt values. Announcements arrive separately as signals: after Listen, a
 * caller must run Pump for them to reach the shared events list.
 */
#include "AtSpiClient.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <algorithm>
#include <stdexcept>

#include "Desktop.h"

namespace wm {

namespace {

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr int kCallMs = 5000;

// Blocks without running the event loop, so signals that arrive during a call are not in the
// client's events until Pump. A peer that does not answer costs the caller up to kCallMs, after
// which the reply is an error message.
QDBusMessage BusCall(QDBusConnection& bus, const QString& service, const QString& path,
                     const QString& interface, const QString& method,
                     const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kCallMs);
}

// The first argument of a reply; nullopt for an error or a reply without arguments.
std::optional<QVariant> FirstArgument(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().at(0);
}

} // namespace

bool AtSpiBuses::Available() {
    return access(kLauncher, X_OK) == 0 && access("/usr/libexec/at-spi2-registryd", X_OK) == 0;
}

// Returns with both buses running and accessibility switched on, or throws. A constructor that
// throws gets no destructor call, so the failure paths run Shutdown themselves to end what was
// already started.
AtSpiBuses::AtSpiBuses(const std::string& dir) : runtime(dir + "/runtime") {
    testtree::mkdirp(runtime);
    chmod(runtime.c_str(), 0700);
    // Taken before the first Spawn: Shutdown spares the children listed here and stops the rest.
    for (const ChildProcess& child : ChildProcesses()) {
        others.push_back(child.pid);
    }
    // Orphans of what the launcher starts (its bus, the registry that the bus starts) come to
    // this process, which ends them by their pids.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::string config = dir + "/session.conf";
    testtree::touch(config,
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                    "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:dir=" +
                        dir +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                        "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // The config names a directory to listen in, not a socket, so the daemon picks the socket
    // itself and its address must be read back through the descriptor it prints to.
    session = FirstLine(
        [&](int fd) {
            sessionBus = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork",
                                "--print-address=" + std::to_string(fd)});
        },
        std::chrono::seconds(20));
    if (session.empty()) {
        Shutdown();
        throw std::runtime_error("the private session bus gave no address within 20 s");
    }
    // Keeps the launcher off the user's desktop: it registers on the private session bus, and the
    // memory backend leaves the stored desktop settings untouched.
    const std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", session},
                                                    {"XDG_RUNTIME_DIR", runtime},
                                                    {"GSETTINGS_BACKEND", "memory"}};
    launcher = Spawn({kLauncher, "--launch-immediately"}, env, "", true);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session),
                                                        QStringLiteral("qc-private-session"));
    QString address;
    // The launcher may not own its name yet when first asked; an error reply leaves the address
    // empty and the question is repeated.
    WaitFor(
        [&] {
            if (const auto reply = FirstArgument(BusCall(bus, "org.a11y.Bus", "/org/a11y/bus",
                                                         "org.a11y.Bus", "GetAddress", {}))) {
                address = reply->toString();
            }
            return !address.isEmpty();
        },
        std::chrono::seconds(20));
    if (!address.isEmpty()) {
        // As a screen reader switches it on.
        BusCall(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                 QVariant::fromValue(QDBusVariant(true))});
    }
    // The handle must let go first, since Qt keeps a named connection open while a QDBusConnection
    // still refers to it.
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("qc-private-session"));
    a11y = address.toStdString();
    if (a11y.empty()) {
        Shutdown();
        throw std::runtime_error("the accessibility bus did not come up within 20 s");
    }
}

AtSpiBuses::~AtSpiBuses() {
    Shutdown();
}

// The order matters: once the launcher has ended, its orphans are reparented to this process and
// appear among its children. The session bus goes last, and the subreaper role is given up after
// the orphans are dealt with.
void AtSpiBuses::Shutdown() {
    Stop(launcher);
    launcher = -1;
    // What the launcher left: its bus and the registry, adopted; then the session bus.
    for (const ChildProcess& child : ChildProcesses()) {
        // With others = {100}, the session bus 200 and children 100, 200, 301 and 302, this stops
        // 301 and 302. A child started after the constructor and still running is stopped here
        // too, so a test ends its program first.
        if (child.pid != sessionBus &&
            std::find(others.begin(), others.end(), child.pid) == others.end()) {
            Stop(child.pid);
        }
    }
    Stop(sessionBus);
    sessionBus = -1;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

AtSpiClient::AtSpiClient(const std::string& address)
    : name(QStringLiteral("qc-atspi-client")),
      bus(QDBusConnection::connectToBus(QString::fromStdString(address), name)) {
    if (!bus.isConnected()) {
        throw std::runtime_error("cannot connect to the accessibility bus");
    }
    // The empty service and path match any sender and any object; the slot takes the whole message
    // because the object is known from its path.
    bus.connect(QString(), QString(), "org.a11y.atspi.Event.Object", "StateChanged", this,
                SLOT(OnStateChanged(QDBusMessage)));
    bus.connect(QString(), QString(), "org.a11y.atspi.Event.Focus", "Focus", this,
                SLOT(OnFocus(QDBusMessage)));
}

AtSpiClient::~AtSpiClient() {
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

// Applications learn from the registry which events are wanted, so without this the slots
// connected in the constructor may hear nothing.
void AtSpiClient::Listen() {
    for (const char* event : {"object:state-changed", "focus:"}) {
        BusCall(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                "org.a11y.atspi.Registry", "RegisterEvent",
                {QString::fromLatin1(event), QStringList{}, QString()});
    }
}

// Delivers what has already arrived and returns without waiting, so a test that expects an event
// calls it repeatedly inside WaitFor.
void AtSpiClient::Pump() {
    QCoreApplication::processEvents();
}

// The first argument is the state's name and the second its new value: a button that becomes
// unavailable is stored as kind "enabled", detail 0 and the button's path. A signal with fewer
// than two arguments is dropped.
void AtSpiClient::OnStateChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() >= 2) {
        events.push_back({args.at(0).toString(), args.at(1).toInt(), message.path()});
    }
}

// Goes into the same list as state changes, so an index in events tells which of the two was
// delivered first.
void AtSpiClient::OnFocus(const QDBusMessage& message) {
    events.push_back({QStringLiteral("Focus"), 0, message.path()});
}

QDBusMessage AtSpiClient::Call(const Accessible& object, const QString& interface,
                               const QString& method, const QList<QVariant>& arguments) {
    return BusCall(bus, object.service, object.path, interface, method, arguments);
}

std::optional<Accessible> AtSpiClient::WaitForApplication(const QString& application,
                                                          std::chrono::milliseconds limit) {
    std::optional<Accessible> found;
    WaitFor(
        [&] {
            for (const Accessible& app :
                 Children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
                // A name alone is not enough: the application must also have a child, which it may
                // lack while starting. If several match, the last one listed is taken.
                if (Name(app) == application && !Children(app).empty()) {
                    found = app;
                }
            }
            return found.has_value();
        },
        limit);
    return found;
}

// The reply is an array of (service, path) pairs, since a child may live on another connection
// than its parent. An error and an object without children both give an empty vector.
std::vector<Accessible> AtSpiClient::Children(const Accessible& object) {
    std::vector<Accessible> children;
    const auto reply = FirstArgument(Call(object, "org.a11y.atspi.Accessible", "GetChildren"));
    if (!reply) {
        return children;
    }
    const auto argument = reply->value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        children.push_back({service, path.path()});
    }
    argument.endArray();
    return children;
}

QString AtSpiClient::Name(const Accessible& object) {
    const auto reply =
        FirstArgument(Call(object, "org.freedesktop.DBus.Properties", "Get",
                           {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")}));
    // A property comes wrapped in a D-Bus variant, which has to be unwrapped before the string can
    // be read. An error gives an empty name.
    return reply ? reply->value<QDBusVariant>().variant().toString() : QString();
}

QString AtSpiClient::RoleName(const Accessible& object) {
    const auto reply = FirstArgument(Call(object, "org.a11y.atspi.Accessible", "GetRoleName"));
    return reply ? reply->toString() : QString();
}

// Searches depth first, in child order, and returns the first match; `from` itself is not tested.
// The role is asked for after the name matches, which saves a blocking call on other objects.
std::optional<Accessible> AtSpiClient::Find(const Accessible& from, const QString& wanted,
                                            const QString& role) {
    for (const Accessible& child : Children(from)) {
        if (Name(child) == wanted && RoleName(child) == role) {
            return child;
        }
        if (auto below = Find(child, wanted, role)) {
            return below;
        }
    }
    return std::nullopt;
}

// The states come as 32-bit words, lowest first: bit 24 is word 0 shifted by 24, bit 33 would be
// word 1 shifted by 1. False also means no answer or too few words.
bool AtSpiClient::HasState(const Accessible& object, int bit) {
    const auto reply = FirstArgument(Call(object, "org.a11y.atspi.Accessible", "GetState"));
    if (!reply) {
        return false;
    }
    QList<uint> words;
    reply->value<QDBusArgument>() >> words;
    const int word = bit / 32;
    return word < words.size() && ((words.at(word) >> (bit % 32)) & 1u) != 0;
}

std::vector<QString> AtSpiClient::ActionNames(const Accessible& object) {
    std::vector<QString> names;
    const auto reply = FirstArgument(Call(object, "org.a11y.atspi.Action", "GetActions"));
    if (!reply) {
        return names;
    }
    const auto argument = reply->value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        // All three strings must be read to get through the structure, though the name alone is
        // kept. The order is preserved because DoAction uses a name's position as the action's
        // index.
        QString actionName, description, keys;
        argument.beginStructure();
        argument >> actionName >> description >> keys;
        argument.endStructure();
        names.push_back(actionName);
    }
    argument.endArray();
    return names;
}

namespace {
int IndexOf(const std::vector<QString>& names, const QString& action) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == action) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
} // namespace

std::optional<bool> AtSpiClient::DoAction(const Accessible& object, const QString& action) {
    // A client knows the index from the list it read before; the object is asked for the
    // action at that index, whatever it offers now. An action not offered is asked at 0.
    const int index = std::max(IndexOf(ActionNames(object), action), 0);
    const auto reply = FirstArgument(Call(object, "org.a11y.atspi.Action", "DoAction", {index}));
    // False means the object answered and refused, nullopt that the call failed; a test that
    // accepts either as a refusal compares with true.
    return reply ? std::optional<bool>(reply->toBool()) : std::nullopt;
}

// Replaces the whole text, with the same three outcomes as DoAction.
std::optional<bool> AtSpiClient::SetText(const Accessible& object, const QString& text) {
    const auto reply =
        FirstArgument(Call(object, "org.a11y.atspi.EditableText", "SetTextContents", {text}));
    return reply ? std::optional<bool>(reply->toBool()) : std::nullopt;
}

} // namespace wm
