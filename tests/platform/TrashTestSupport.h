#pragma once

// What the trash tests share: descriptors, the move from a path, shell commands (the trash
// tools) and a mount namespace to mount file systems in.

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace trashtest {

// The descriptor of a directory, closed at the end of the scope.
struct OpenDir {
    explicit OpenDir(const std::string& path)
        : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenDir() { close(fd); }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;
    int fd;
};

// Sends `path` to the trash from the descriptor of its parent (SendToRecycleBin).
int trash(const std::string& path);

// `text` in single quotes, for a shell command.
std::string shellQuoted(const std::string& text);

// Runs a shell command; its standard output and error, and its exit status.
std::pair<std::string, int> run(const std::string& command);

std::string uid();

// A session bus of the test's own, so that GIO's view of the trash can be asked without
// reaching the session of whoever runs the tests: a dbus-daemon started with its socket in
// `dir`, ended by its pid when the object goes (the services it started end with it). address()
// is empty when it did not come up, and seen() says what was seen instead.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& dir);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return busAddress; }
    const std::string& seen() const { return whatWasSeen; }

private:
    pid_t pid = -1;
    std::string busAddress;
    std::string whatWasSeen;
};

// Runs `body` in a child process that has a mount namespace of its own, a fresh tmpfs mounted
// at each of `tmpfs` and, for each pair of `binds`, the first path (a directory or a file) bound
// onto the second; the
// child is confined to `sandbox` (SandboxIn) once the mounts are made. The child's failed
// assertions are printed by the child; the test fails when any did, and is skipped where the
// machine offers no namespace to mount in (a process already confined by Landlock cannot
// mount: such tests live in a program of their own, MountTest.cpp, that confines no parent).
void inMountNamespace(const std::string& sandbox, const std::vector<std::string>& tmpfs,
                      const std::vector<std::pair<std::string, std::string>>& binds,
                      const std::function<void()>& body);

} // namespace trashtest
