/*
 * Decides from three environment variables, and from trial connections to the display servers,
 * whether Qt can start and on which platform. PrepareDisplayPlatform takes one snapshot of the
 * variables, passes it with the two probes to ChoosePlatform, and acts on the answer by setting
 * QT_QPA_PLATFORM or printing a message. The setting affects Qt only if it is made before the
 * application object exists.
 */
#include "DisplayPlatform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The platform names of a QT_QPA_PLATFORM value, without their options.
std::vector<std::string> PlatformNames(const std::string& value) {
    std::vector<std::string> names;
    size_t start = 0;
    // With `<=`, an end position equal to the size still counts as a start, which yields an empty
    // entry that is dropped below. For "xcb;wayland" (size 11) the entries end at 3 and 11; start
    // then becomes 12 and the loop ends.
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string entry = value.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

// Matches by prefix, so that variants such as "wayland-egl" count too; a name shorter than seven
// characters is compared whole.
bool IsWaylandPlatform(std::string_view name) {
    return name.substr(0, 7) == "wayland";
}

std::string Described(const char* name, const std::optional<std::string>& value) {
    return value ? std::string(name) + "=" + *value : std::string(name) + " is not set";
}

} // namespace

PlatformChoice ChoosePlatform(const DisplayEnvironment& env, const DisplayProbes& probes) {
    if (!env.qtPlatform || env.qtPlatform->empty()) {
        if (probes.xReachable()) {
            return PlatformChoice::Xcb;
        }
        return probes.waylandReachable() ? PlatformChoice::AsConfigured : PlatformChoice::NoDisplay;
    }
    const std::vector<std::string> names = PlatformNames(*env.qtPlatform);
    // A value without a single name, such as ";", is left to Qt, and so is a list with any other
    // platform: "offscreen;xcb" returns AsConfigured without a probe, since it may start with no
    // display server.
    bool onlyDisplayServers = !names.empty();
    for (const std::string& name : names) {
        onlyDisplayServers = onlyDisplayServers && (name == "xcb" || IsWaylandPlatform(name));
    }
    if (!onlyDisplayServers) {
        return PlatformChoice::AsConfigured;
    }
    for (const std::string& name : names) {
        // One answering server is enough, whatever its place in the list, because Qt gets the
        // whole list unchanged.
        if (name == "xcb" ? probes.xReachable() : probes.waylandReachable()) {
            return PlatformChoice::AsConfigured;
        }
    }
    return PlatformChoice::NoDisplay;
}

std::string NoDisplayMessage(const DisplayEnvironment& env) {
    return "cannot open display: " + Described("DISPLAY", env.display) + ", " +
           Described("WAYLAND_DISPLAY", env.waylandDisplay);
}

bool XDisplayReachable() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect returns a connection object even when it fails, so failure shows only through
    // the error check, and the object must be released in both cases.
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

bool WaylandDisplayReachable() {
    // By hand rather than with the Wayland client library: its connect would take over the
    // connection that WAYLAND_SOCKET hands to the process, which Qt needs afterwards.
    if (const char* handed = std::getenv("WAYLAND_SOCKET"); handed != nullptr && handed[0]) {
        return true;
    }
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0') {
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the array would leave no room for the terminating zero that the copy below
    // includes. With an array of 108 bytes, 107 characters is the longest path accepted.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // The result is stored before the descriptor is closed, so that both outcomes release it;
    // nothing is sent over the connection.
    const bool reachable =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reachable;
}

DisplayEnvironment CurrentDisplayEnvironment() {
    return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY")};
}

bool PrepareDisplayPlatform(const char* program) {
    const DisplayEnvironment env = CurrentDisplayEnvironment();
    switch (ChoosePlatform(env, {XDisplayReachable, WaylandDisplayReachable})) {
    case PlatformChoice::AsConfigured:
        return true;
    case PlatformChoice::Xcb:
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    case PlatformChoice::NoDisplay:
        std::fprintf(stderr, "%s: %s\n", program, NoDisplayMessage(env).c_str());
        return false;
    }
    return false;
}
