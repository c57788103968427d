#pragma once

#include <functional>

// A call into the system that may show a window of the system's own and wait for the user's
// answer on the program's behalf (the shell's question during a recycle request) is bracketed
// by a SystemModalScope, so that the user interface can keep that window above its own, as it
// does for its own modal windows. The user interface installs the handler: it is called with
// true as such a call begins and with false as it ends, on the thread that makes the call.
// Scopes nest; each calls the handler on both ends. The handler must not throw.
using SystemModalHandler = std::function<void(bool begins)>;

// Installs the handler that every scope calls from now on; an empty one removes it.
void SetSystemModalHandler(SystemModalHandler handler);

class SystemModalScope {
public:
    SystemModalScope();
    ~SystemModalScope();
    SystemModalScope(const SystemModalScope&) = delete;
    SystemModalScope& operator=(const SystemModalScope&) = delete;

private:
    // The handler that was told of the beginning, which alone hears of the end.
    SystemModalHandler handler;
};
