#include "StepSupervisor.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ChildExit.h"
#include "Confine.h"

namespace adversary {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// One call the filter stops at, and which of its arguments are a directory descriptor (or a
// plain descriptor) and a path, for the description and for the outside check.
struct Call {
    long nr;
    const char* name;
    int fd0 = -1;   // argument index of the (directory) descriptor, -1: none (AT_FDCWD)
    int path0 = -1; // argument index of the path, -1: none
    int fd1 = -1;   // the second pair of a rename
    int path1 = -1;
    bool lists = false;   // reads a directory's entries
    bool changes = false; // removes or renames an entry
    bool opens = false;   // opens an entry of a directory descriptor
};

const Call kCalls[] = {
    {SYS_openat, "openat", 0, 1, -1, -1, false, false, true},
    {SYS_getdents64, "getdents64", 0, -1, -1, -1, true},
    {SYS_newfstatat, "newfstatat", 0, 1},
    {SYS_statx, "statx", 0, 1},
    {SYS_unlinkat, "unlinkat", 0, 1, -1, -1, false, true},
    {SYS_renameat2, "renameat2", 0, 1, 2, 3, false, true},
    {SYS_mkdirat, "mkdirat", 0, 1},
    {SYS_readlinkat, "readlinkat", 0, 1},
    {SYS_write, "write", 0},
#ifdef SYS_open
    {SYS_open, "open", -1, 0},
#endif
#ifdef SYS_fstat
    {SYS_fstat, "fstat", 0},
#endif
#ifdef SYS_stat
    {SYS_stat, "stat", -1, 0},
#endif
#ifdef SYS_lstat
    {SYS_lstat, "lstat", -1, 0},
#endif
#ifdef SYS_unlink
    {SYS_unlink, "unlink", -1, 0, -1, -1, false, true},
#endif
#ifdef SYS_rmdir
    {SYS_rmdir, "rmdir", -1, 0, -1, -1, false, true},
#endif
#ifdef SYS_renameat
    {SYS_renameat, "renameat", 0, 1, 2, 3, false, true},
#endif
#ifdef SYS_rename
    {SYS_rename, "rename", -1, 0, -1, 1, false, true},
#endif
#ifdef SYS_mkdir
    {SYS_mkdir, "mkdir", -1, 0},
#endif
#ifdef SYS_readlink
    {SYS_readlink, "readlink", -1, 0},
#endif
};

const Call* CallOf(long nr) {
    for (const Call& call : kCalls) {
        if (call.nr == nr) {
            return &call;
        }
    }
    return nullptr;
}

std::vector<sock_filter> Filter() {
    std::vector<sock_filter> prog;
    prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const Call& call : kCalls) {
        prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.nr), 0, 1));
        prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return prog;
}

// A message of one data byte with room for one descriptor, as SendFd and ReceiveFd pass it. It
// points into itself, so it stays where it was made.
struct FdMessage {
    FdMessage() {
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
    FdMessage(const FdMessage&) = delete;
    FdMessage& operator=(const FdMessage&) = delete;

    char data = 0;
    iovec io{&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
};

void SendFd(int socket, int fd) {
    FdMessage message;
    msghdr& msg = message.msg;
    cmsghdr* header = CMSG_FIRSTHDR(&msg);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    (void)sendmsg(socket, &msg, MSG_NOSIGNAL);
}

// The descriptor sent over `socket`, or -1 when none came within `limit` (the child failed).
int ReceiveFd(int socket, std::chrono::milliseconds limit) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(limit.count())) <= 0) {
        return -1;
    }
    FdMessage message;
    msghdr& msg = message.msg;
    if (recvmsg(socket, &msg, MSG_CMSG_CLOEXEC) <= 0) {
        return -1;
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&msg);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// A NUL-terminated string of the child's memory at `address`, read in small pieces so that the
// end of a mapping right behind it does not make the read fail.
std::string ChildString(pid_t pid, unsigned long long address) {
    std::string text;
    char piece[64];
    while (text.size() < PATH_MAX) {
        iovec local{piece, sizeof piece};
        // An address of the child's, never dereferenced here.
        iovec remote{reinterpret_cast<void*>( // NOLINT(performance-no-int-to-ptr)
                         address + text.size()),
                     sizeof piece};
        const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (got <= 0) {
            // The last bytes of a mapping: one byte at a time.
            local.iov_len = remote.iov_len = 1;
            if (process_vm_readv(pid, &local, 1, &remote, 1, 0) != 1) {
                return text + "<unreadable>";
            }
        }
        const std::size_t size = got > 0 ? static_cast<std::size_t>(got) : 1;
        const void* end = std::memchr(piece, '\0', size);
        if (end != nullptr) {
            return text.append(piece, static_cast<const char*>(end) - piece);
        }
        text.append(piece, size);
    }
    return text;
}

// The path the child's descriptor `fd` names now, "" when it has none.
std::string FdPath(pid_t pid, long long fd) {
    char link[64];
    if (static_cast<int>(fd) == AT_FDCWD) {
        std::snprintf(link, sizeof link, "/proc/%d/cwd", pid);
    } else {
        std::snprintf(link, sizeof link, "/proc/%d/fd/%d", pid, static_cast<int>(fd));
    }
    char buffer[PATH_MAX];
    const ssize_t size = readlink(link, buffer, sizeof buffer);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
}

std::string DescribeFd(pid_t pid, long long fd) {
    if (static_cast<int>(fd) == AT_FDCWD) {
        return "AT_FDCWD";
    }
    return std::to_string(static_cast<int>(fd)) + "<" + FdPath(pid, fd) + ">";
}

std::string Describe(pid_t pid, const seccomp_notif& req, const Call& call) {
    const auto& args = req.data.args;
    std::string text = std::string(call.name) + "(";
    bool first = true;
    auto add = [&](const std::string& part) {
        text += (first ? "" : ", ") + part;
        first = false;
    };
    if (call.fd0 >= 0) {
        add(DescribeFd(pid, static_cast<long long>(args[call.fd0])));
    }
    if (call.path0 >= 0) {
        add("\"" + ChildString(pid, args[call.path0]) + "\"");
    }
    if (call.fd1 >= 0) {
        add(DescribeFd(pid, static_cast<long long>(args[call.fd1])));
    }
    if (call.path1 >= 0) {
        add("\"" + ChildString(pid, args[call.path1]) + "\"");
    }
    return text + ")";
}

// Where a call that lists or changes works: the directory of each of its (descriptor, path)
// pairs, resolved as the kernel has it now. A relative or descriptor-only path works in the
// descriptor's directory; an absolute one in its own parent.
std::vector<std::string> PlacesOf(pid_t pid, const seccomp_notif& req, const Call& call) {
    std::vector<std::string> places;
    const auto& args = req.data.args;
    const int fds[2] = {call.fd0, call.fd1};
    const int paths[2] = {call.path0, call.path1};
    for (int i = 0; i < 2; ++i) {
        if (fds[i] < 0 && paths[i] < 0) {
            continue;
        }
        const std::string path = paths[i] >= 0 ? ChildString(pid, args[paths[i]]) : "";
        if (!path.empty() && path[0] == '/') {
            places.push_back(path.substr(0, path.rfind('/')));
        } else {
            places.push_back(
                FdPath(pid, fds[i] >= 0 ? static_cast<long long>(args[fds[i]]) : AT_FDCWD));
        }
    }
    return places;
}

// Where a call would change an entry, or open an entry below a directory it holds, outside
// `within`; "" when it stays inside. Opens by path (a library's own files) and the climb to the
// mount's top ("..") are no walk; a listing alone changes nothing, and a walk led outside is
// caught at its first step down or its first change.
std::string OutsidePlace(pid_t pid, const seccomp_notif& req, const Call& call,
                         const std::string& within) {
    if (call.opens) {
        const auto fd = static_cast<long long>(req.data.args[call.fd0]);
        const std::string name = ChildString(pid, req.data.args[call.path0]);
        if (static_cast<int>(fd) == AT_FDCWD || name.empty() || name[0] == '/' || name == "." ||
            name == "..") {
            return {};
        }
        const std::string dir = FdPath(pid, fd);
        return testtree::AtOrBeneath(dir, within) ? std::string() : dir;
    }
    if (call.changes) {
        for (const std::string& place : PlacesOf(pid, req, call)) {
            if (!testtree::AtOrBeneath(place, within)) {
                return place;
            }
        }
    }
    return {};
}

} // namespace

bool SteppingAvailable(std::string& why) {
    if (kArch == 0) {
        why = "stepping by seccomp is set up for x86-64 and AArch64 only";
        return false;
    }
    int sizes[3] = {};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, sizes) != 0) {
        why = std::string("seccomp user notification is unavailable: ") + std::strerror(errno);
        return false;
    }
    return true;
}

SteppedRun RunStepped(const std::function<void()>& body, int k, const std::function<void()>& atStop,
                      const std::string& within, std::chrono::milliseconds deadline, bool trace) {
    SteppedRun run;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        std::vector<sock_filter> prog = Filter();
        sock_fprog fprog{static_cast<unsigned short>(prog.size()), prog.data()};
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        const int listener = static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                                      SECCOMP_FILTER_FLAG_NEW_LISTENER, &fprog));
        if (listener < 0) {
            testtree::ExitChild(125);
        }
        SendFd(pair[1], listener);
        close(listener);
        close(pair[1]);
        body();
        testtree::ExitChild(0);
    }
    close(pair[1]);
    const auto end = std::chrono::steady_clock::now() + deadline;
    const int listener = pid > 0 ? ReceiveFd(pair[0], deadline) : -1;
    close(pair[0]);
    if (pid < 0) {
        return run;
    }
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool timedOut = listener < 0 || pidfd < 0;
    int sizes[3] = {};
    syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, sizes);
    std::vector<std::uint64_t> notifBuffer(
        std::max<std::size_t>(static_cast<std::size_t>(sizes[0]), sizeof(seccomp_notif)) / 8 + 1);
    std::vector<std::uint64_t> respBuffer(
        std::max<std::size_t>(static_cast<std::size_t>(sizes[1]), sizeof(seccomp_notif_resp)) / 8 +
        1);
    while (!timedOut) {
        pollfd ready[2] = {{listener, POLLIN, 0}, {pidfd, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        const int got = poll(ready, 2, static_cast<int>(std::max<long long>(0, left.count())));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            timedOut = true;
            break;
        }
        if ((ready[0].revents & POLLIN) != 0) {
            // The kernel's structures may be larger than this build's: buffers of its sizes.
            std::fill(notifBuffer.begin(), notifBuffer.end(), 0);
            auto& req = *reinterpret_cast<seccomp_notif*>(notifBuffer.data());
            if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) {
                continue; // the child went away meanwhile
            }
            ++run.calls;
            const Call* call = CallOf(req.data.nr);
            std::fill(respBuffer.begin(), respBuffer.end(), 0);
            auto& resp = *reinterpret_cast<seccomp_notif_resp*>(respBuffer.data());
            resp.id = req.id;
            resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            if (call != nullptr) {
                const bool stopHere = run.calls == k;
                // The child waits in the call, so its strings and descriptors read the same
                // for the check and for the description, which only a trace, the stop or a
                // call outside needs.
                const std::string place = OutsidePlace(pid, req, *call, within);
                std::string text;
                if (trace || stopHere || !place.empty()) {
                    text = Describe(pid, req, *call);
                }
                if (!place.empty()) {
                    run.outside.push_back("step " + std::to_string(run.calls) + ": " + text +
                                          " works in " + place);
                    resp.flags = 0;
                    resp.error = -EPERM;
                }
                if (trace) {
                    run.trace.push_back(std::to_string(run.calls) + " " + text);
                }
                if (stopHere) {
                    run.stopCall = text;
                    atStop();
                }
            }
            (void)ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
            continue;
        }
        if ((ready[1].revents & POLLIN) != 0 || (ready[0].revents & (POLLHUP | POLLERR)) != 0) {
            break;
        }
    }
    if (timedOut) {
        kill(pid, SIGKILL);
    }
    waitpid(pid, &run.status, 0);
    run.ended = !timedOut;
    if (listener >= 0) {
        close(listener);
    }
    if (pidfd >= 0) {
        close(pidfd);
    }
    return run;
}

} // namespace adversary
