#pragma once

#include <functional>
#include <optional>
#include <string>

// Which of Qt's platforms the process entry lets Qt start on, decided before the application
// object exists. The program places its windows and keeps them on top, which a Wayland client
// cannot do; through an X server (XWayland on a Wayland desktop) both work. So an X display that
// answers is preferred whenever the user has not chosen a platform, and a user's choice stands.

// The variables the choice reads; std::nullopt for one that is not set.
struct DisplayEnvironment {
    std::optional<std::string> qtPlatform;     // QT_QPA_PLATFORM
    std::optional<std::string> display;        // DISPLAY
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
};

// Whether a display server answers; asked only when the choice depends on it.
struct DisplayProbes {
    std::function<bool()> xReachable;
    std::function<bool()> waylandReachable;
};

enum class PlatformChoice {
    AsConfigured, // leave QT_QPA_PLATFORM as it is and let Qt choose
    Xcb,          // set QT_QPA_PLATFORM to xcb
    NoDisplay,    // nothing to show windows on: report it and end
};

// QT_QPA_PLATFORM unset or empty: Xcb when an X display answers, else AsConfigured when a
// Wayland compositor does, else NoDisplay. Set: AsConfigured, except that a value naming only
// xcb and Wayland platforms (a ';'-separated list, each name optionally followed by ':' and
// options) of which none answers gives NoDisplay, where Qt itself would abort.
PlatformChoice ChoosePlatform(const DisplayEnvironment& env, const DisplayProbes& probes);

// The one line that says why the program cannot start, naming DISPLAY and WAYLAND_DISPLAY with
// their values, for example `cannot open display: DISPLAY=:3, WAYLAND_DISPLAY is not set`.
std::string NoDisplayMessage(const DisplayEnvironment& env);

// The probes of this machine. The X probe connects to the server that DISPLAY names (with its
// authorization, as a client would) and hangs up. The Wayland probe connects to the socket that
// WAYLAND_DISPLAY names ("wayland-0" when unset; a relative name lies in $XDG_RUNTIME_DIR), or
// answers true when WAYLAND_SOCKET hands over a connection.
bool XDisplayReachable();
bool WaylandDisplayReachable();

// The environment of this process.
DisplayEnvironment CurrentDisplayEnvironment();

// For the process entry: makes the choice for this process and sets QT_QPA_PLATFORM for Xcb.
// For NoDisplay writes "<program>: " and the message, one line, to stderr and returns false.
// On Windows there is one platform and nothing to choose: true (DisplayPlatformWin.cpp; the
// choice and the probes above exist on Linux only, DisplayPlatformPosix.cpp).
bool PrepareDisplayPlatform(const char* program);
