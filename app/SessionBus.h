#pragma once

#include <optional>
#include <string>

// The session bus the program's libraries may reach (Qt's accessibility bridge asks it at start,
// the GTK platform theme too). Without an address the D-Bus libraries start a bus of their own
// for the X display ("autolaunch"), which outlives the program; the program starts nothing that
// does. So an unset address names the user's bus at its standard place when there is one, and
// else no bus at all.

// The address to set, given DBUS_SESSION_BUS_ADDRESS (`address`, std::nullopt when unset) and
// $XDG_RUNTIME_DIR/bus (`userBus`, std::nullopt unless that is a socket): std::nullopt to leave a
// non-empty address as it is; `unix:path=` and the escaped path of the user's bus; else
// "disabled:", which no library connects to or starts. Linux only (SessionBusPosix.cpp).
std::optional<std::string> SessionBusAddress(const std::optional<std::string>& address,
                                             const std::optional<std::string>& userBus);

// For the process entry, before the application object: sets DBUS_SESSION_BUS_ADDRESS as above
// from this process's environment. On Windows there is no session bus: nothing.
void PrepareSessionBus();
