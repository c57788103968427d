/*
 * Picks the D-Bus session address in a function that touches no environment; PrepareSessionBus
 * gathers its inputs and writes back any result.
 */
#include "SessionBus.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

std::optional<std::string> SessionBusAddress(const std::optional<std::string>& address,
                                             const std::optional<std::string>& userBus) {
    // An address that is set but empty counts as unset.
    if (address && !address->empty()) {
        return std::nullopt;
    }
    if (!userBus) {
        return "disabled:";
    }
    // A D-Bus address escapes every byte but these as %XX.
    std::string escaped = "unix:path=";
    // Unsigned, so that a byte above 0x7F formats as two hex digits, not as a sign-extended int.
    for (const unsigned char c : *userBus) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*') {
            escaped += static_cast<char>(c);
        } else {
            // Room for '%', two digits and the NUL: a space becomes "%20".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            escaped += hex;
        }
    }
    return escaped;
}

void PrepareSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> userBus;
    struct stat st {};
    if (runtime != nullptr && runtime[0] == '/') {
        const std::string bus = std::string(runtime) + "/bus";
        // stat follows links, so a link to a socket counts too.
        if (stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            userBus = bus;
        }
    }
    const auto chosen = SessionBusAddress(
        address != nullptr ? std::optional<std::string>(address) : std::nullopt, userBus);
    if (chosen) {
        // The 1 overwrites, which a variable set to an empty string needs.
        setenv("DBUS_SESSION_BUS_ADDRESS", chosen->c_str(), 1);
    }
}
