#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "WaitFor.h"

namespace wm {

// Starts `argv` with `env` added to this process's environment and `dir` as its working
// directory ("" keeps this one's), its output thrown away when `quiet`; returns its pid. Throws
// when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& env = {}, const std::string& dir = "",
            bool quiet = false);

// Runs `start` with the write end of a new pipe, for the child it starts to write one line to
// (the descriptor's number goes on its command line); what the child wrote up to its first
// newline or its end, "" when that did not come within `limit`. No child inherits the read end.
std::string FirstLine(const std::function<void(int fd)>& start, std::chrono::milliseconds limit);

// Waits up to `limit` for `pid` (a child of this process) to end; its wait status, or -1 when
// it was still running.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit);
// The exit code of `pid` once it ended by itself within `limit`, else -1.
int ExitCodeWithin(pid_t pid, std::chrono::milliseconds limit);

// A process whose parent is this one (one it started or, as a subreaper, adopted), as
// /proc/PID/stat gives it: `state` is 'Z' for one that ended and is not yet reaped.
struct ChildProcess {
    pid_t pid = 0;
    char state = 0;
    std::string command; // the name between the parentheses
};
std::vector<ChildProcess> ChildProcesses();

// Ends a child that may still run: SIGTERM, then SIGKILL after a short grace.
void Stop(pid_t pid);

// The standard output of a shell command line (fixed text and numbers only), run on DISPLAY.
std::string Run(const std::string& command);

// The polling helper of all the tests (tests/support), called wm::WaitFor here too.
using testtree::WaitFor;

// An X display of its own (Xvfb, 1024 x 768, the number chosen by the server) with openbox
// managing it; DISPLAY points at it for as long as it lives. Both go with it.
class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& Display() const { return display; }

    // The visible top-level windows of process `pid` whose title is exactly `title`. A search
    // that runs while another client's windows are destroyed can come back empty (the search
    // meets a window that is gone): where windows have just gone, wait (WaitForWindow).
    std::vector<unsigned long> Windows(pid_t pid, const std::string& title) const;
    // Waits for exactly one such window; 0 when none came.
    unsigned long WaitForWindow(pid_t pid, const std::string& title) const;

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The client area's place on the screen and its size.
    Geometry GeometryOf(unsigned long window) const;
    // The window manager's state atoms of `window` (_NET_WM_STATE_ABOVE, ...), as xprop lists them.
    std::string StateOf(unsigned long window) const;
    // The managed windows, bottom of the stack first.
    std::vector<unsigned long> Stacking() const;
    // Whether `window` is minimized (_NET_WM_STATE_HIDDEN), and whether it tops the stack.
    bool Minimized(unsigned long window) const;
    bool OnTop(unsigned long window) const;

    // A left click at `x`,`y` in `window`'s client area.
    void Click(unsigned long window, int x, int y) const;

private:
    pid_t server = -1;
    pid_t manager = -1;
    std::string display;
};

} // namespace wm
