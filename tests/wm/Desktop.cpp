/*
 * Starts and reaps child processes, and drives an X display by running command-line tools and
 * parsing the text they print. The constructor reads the display number from the server through a
 * pipe, puts it in DISPLAY, and only then starts the window manager; shells started by Run inherit
 * that variable, which ties each later query to this display. Nothing about windows is cached, so
 * every question starts a new process and sees the state of that moment. Waiting for a child also
 * reaps it, after which its pid must not be signalled or waited for again.
 */
#include "Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace wm {

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir, bool quiet) {
    // These pointers lead into the strings of `argv`, which outlive the fork, and the list must
    // end with a null pointer for execvp.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    // The child leaves only through exec or _exit, so it never runs the parent's exit handlers or
    // flushes its copied buffers. A failed chdir or exec is not thrown in the parent: it shows up
    // as exit code 127.
    if (pid == 0) {
        // This test program runs no other thread, so the child may still set its environment.
        for (const auto& [name, value] : env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // The search uses PATH as it stands after the loop above, so a PATH in `env` decides which
        // program is found.
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

std::string FirstLine(const std::function<void(int fd)>& start, std::chrono::milliseconds limit) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The write end must stay inheritable, since the started program is given its number and uses
    // it after exec.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    try {
        start(fds[1]);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // Only the child holds the write end now: its end (or its closing the descriptor) ends the
    // read.
    close(fds[1]);
    // One fixed deadline covers the whole line, so neither an interrupted poll nor a slow byte
    // extends it.
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd readable{fds[0], POLLIN, 0};
        // A negative timeout would make poll wait without end, so a spent limit counts as "nothing
        // ready" instead.
        const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 1) {
            line.clear(); // the limit passed before the line was whole
            break;
        }
        char c = 0;
        // At the writer's end read returns 0 and what came so far is the answer: "57\n" and "57"
        // followed by a close both give "57".
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    close(fds[0]);
    return line;
}

// The child is asked before the clock is, so even a zero limit notices one that has already ended.
// The result is the raw wait status: an exit code of 1 comes back as 256 on Linux.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ExitCodeWithin(pid_t pid, std::chrono::milliseconds limit) {
    const int status = WaitForExit(pid, limit);
    // A child killed by a signal gives -1 here too, just like one still running.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<ChildProcess> ChildProcesses() {
    std::vector<ChildProcess> children;
    const pid_t self = getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process can vanish between the listing and this read; the text is then empty and the
        // entry is skipped below.
        std::ifstream stat(entry.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)),
                               std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const auto open = text.find('(');
        // Searching from the end finds the true closing parenthesis: "42 (a) b) S 7" gives the
        // command "a) b", state S and parent 7.
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        std::istringstream rest(text.substr(close + 1));
        ChildProcess child;
        pid_t parent = 0;
        rest >> child.state >> parent;
        if (parent == self) {
            child.pid = static_cast<pid_t>(std::stol(name));
            child.command = text.substr(open + 1, close - open - 1);
            children.push_back(child);
        }
    }
    return children;
}

void Stop(pid_t pid) {
    // kill treats 0 and -1 as whole groups of processes, so a pid that was never set must stop
    // here.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    if (WaitForExit(pid, std::chrono::seconds(3)) == -1) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be ignored, so this wait may block; it reaps the child and leaves no
        // zombie.
        waitpid(pid, nullptr, 0);
    }
}

// A command that fails and one that prints nothing can both give "", so callers look for text they
// expect.
std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}

Desktop::Desktop() {
    // The server picks a free display number and writes it to the pipe. It must not reset when
    // its last client leaves: the first poll below for the window manager is such a client, and
    // a reset drops openbox if it is still connecting then ("Failed to open the display").
    const std::string number = FirstLine(
        [&](int fd) {
            // The pid is stored from inside the callback, so the server can still be stopped when
            // no number arrives.
            server = Spawn({"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0", "1024x768x24",
                            "-nolisten", "tcp", "-noreset"},
                           {}, "", true);
        },
        std::chrono::seconds(20));
    if (number.empty()) {
        Stop(server);
        throw std::runtime_error("Xvfb gave no display number within 20 s");
    }
    display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    manager = Spawn({"openbox"}, {}, "", true);
    // Until openbox manages the screen or gives up: an openbox that has ended is waited for no
    // longer.
    int status = 0;
    bool ended = false;
    const bool managed = WaitFor(
        [&] {
            if (Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                std::string::npos) {
                return true;
            }
            // Once waitpid has reaped the manager, `ended` keeps it from being asked about that
            // pid again. Returning true ends the wait early, which is why `ended` is checked apart
            // from `managed` below.
            ended = ended || waitpid(manager, &status, WNOHANG) == manager;
            return ended;
        },
        std::chrono::seconds(20));
    if (!managed || ended) {
        // No destructor runs for a constructor that throws: end both here.
        if (!ended) {
            Stop(manager);
        }
        Stop(server);
        unsetenv("DISPLAY");
        throw std::runtime_error("openbox did not start on " + display +
                                 (ended ? ", it ended with status " + std::to_string(status)
                                        : ", it still ran after 20 s"));
    }
}

Desktop::~Desktop() {
    // The window manager goes first, while the display it is connected to still exists.
    Stop(manager);
    Stop(server);
    unsetenv("DISPLAY");
}

std::vector<unsigned long> Desktop::Windows(pid_t pid, const std::string& title) const {
    // `--all` demands that pid and title both match, and the anchors keep "Log" from matching "Log
    // file".
    std::istringstream found(Run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                 " --name '^" + title + "$'"));
    std::vector<unsigned long> windows;
    unsigned long id = 0;
    while (found >> id) {
        windows.push_back(id);
    }
    return windows;
}

unsigned long Desktop::WaitForWindow(pid_t pid, const std::string& title) const {
    std::vector<unsigned long> windows;
    // `windows` keeps the last answer, so two matches at the deadline give 0 rather than an
    // arbitrary one of them.
    WaitFor(
        [&] {
            windows = Windows(pid, title);
            return windows.size() == 1;
        },
        std::chrono::seconds(20));
    return windows.size() == 1 ? windows[0] : 0;
}

Desktop::Geometry Desktop::GeometryOf(unsigned long window) const {
    // The output is KEY=value lines: "WIDTH=640" splits at index 5 and yields 640. Other keys are
    // ignored, and with no output all four fields stay 0.
    std::istringstream lines(Run("xdotool getwindowgeometry --shell " + std::to_string(window)));
    Geometry geometry;
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") {
            geometry.x = value;
        } else if (key == "Y") {
            geometry.y = value;
        } else if (key == "WIDTH") {
            geometry.width = value;
        } else if (key == "HEIGHT") {
            geometry.height = value;
        }
    }
    return geometry;
}

std::string Desktop::StateOf(unsigned long window) const {
    return Run("xprop -id " + std::to_string(window) + " _NET_WM_STATE");
}

std::vector<unsigned long> Desktop::Stacking() const {
    const std::string text = Run("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<unsigned long> windows;
    // Each hexadecimal id is parsed up to the comma after it, and the search resumes past its
    // "0x": "0x1400003, 0x1600007" gives two ids, the first 20971523.
    for (auto at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
        windows.push_back(std::strtoul(text.c_str() + at, nullptr, 16));
    }
    return windows;
}

bool Desktop::Minimized(unsigned long window) const {
    return StateOf(window).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

bool Desktop::OnTop(unsigned long window) const {
    const auto stack = Stacking();
    // back() on an empty list is undefined, so an empty answer has to count as "not on top" first.
    return !stack.empty() && stack.back() == window;
}

void Desktop::Click(unsigned long window, int x, int y) const {
    // Only the move is relative to `window`; the click goes to whatever lies under the pointer, so
    // a window covering that point receives it. The return does not mean the program has handled
    // the click.
    Run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
        std::to_string(y) + " click 1");
}

} // namespace wm
