#include "SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "RaiseWindow.h"
#include "UniqueFd.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kRaiseRequest = "raise\n";
// The running instance's answer once it has raised its window.
constexpr std::string_view kRaisedAnswer = "ok\n";
// A request is one short line; a peer that sends more is cut off.
constexpr size_t kLongestRequest = 64;
// A peer has this long to send its request; the running instance holds this many peers at a
// time and closes any further one at once, so that clients never hold its descriptors.
constexpr auto kRequestDeadline = 1s;
constexpr int kMostPeers = 4;
// Out of descriptors: accepting pauses for this long rather than spinning on the waiting peer.
constexpr auto kAcceptPause = 200ms;
// How long a later start tries to reach the running instance (which may be starting, or busy
// with a flood of other peers) before it says that it cannot, and how long it pauses between
// tries.
constexpr auto kHandOverDeadline = 3s;
constexpr auto kRetryPause = 50ms;

// $XDG_RUNTIME_DIR, opened, when it is what the base directory rules make it: absolute, a
// directory that the user owns and nobody else may enter. Anything else could let another user
// answer in place of the running instance, so it is not used at all. The checks are made on
// the directory held, and everything after goes through it.
UniqueFd OpenRuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] != '/') {
        return UniqueFd();
    }
    UniqueFd fd(open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        return UniqueFd();
    }
    return fd;
}

// The lock's and the socket's name without extension. The settings file's path is hashed, as a
// socket's name must stay short.
std::string InstanceName(const std::string& iniPath) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(iniPath), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return "quarnel-clean-" + hash.toStdString();
}

// The socket `name` in the directory `dir` as an address: through the directory's descriptor,
// which fits into an address whatever the directory's path, and names the directory checked.
sockaddr_un SocketAddress(const UniqueFd& dir, const std::string& name) {
    const std::string path = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    static_assert(sizeof address.sun_path > 64, "the address holds a descriptor's path");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

enum class Ask {
    Raised,   // the running instance answered
    Pending,  // the request was sent; the running instance is busy and reads it later
    NotTaken, // no one listens, or the connection ended without an answer
};

// One try to hand the running instance listening at `address` the request, waiting for its
// answer until `end`.
Ask AskToRaise(const sockaddr_un& address, Clock::time_point end) {
    const UniqueFd peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!peer.ok() ||
        connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Ask::NotTaken;
    }
    // Six bytes into an empty socket buffer: one send takes them all or fails.
    if (send(peer.get(), kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kRaiseRequest.size())) {
        return Ask::NotTaken;
    }
    std::string answer;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        pollfd readable{peer.get(), POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(std::max(left.count(), 0L)));
        if (ready == 0) {
            // Written and not refused: a running instance that is busy reads it when it can.
            return Ask::Pending;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Ask::NotTaken;
        }
        char buffer[kLongestRequest];
        const ssize_t got = recv(peer.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return Ask::NotTaken; // dropped unread (the instance was full) or refused
        }
        answer.append(buffer, static_cast<size_t>(got));
        if (answer.find('\n') != std::string::npos) {
            return answer == kRaisedAnswer ? Ask::Raised : Ask::NotTaken;
        }
    }
}

// One accepted connection: what it sent so far. It goes with its holder, the parent of its
// notifier and its deadline's timer.
struct Peer {
    UniqueFd fd;
    std::string received;
    QObject* holder = nullptr; // null once the connection has ended
    QSocketNotifier* notifier = nullptr;
};
} // namespace

struct SingleInstance::State {
    // The runtime directory, held: the socket's address goes through it.
    UniqueFd dir;
    // Not QLockFile: its staleness test guesses from a process id, which a new process may have
    // taken; the kernel lets go of a flock() lock the moment its process ends, however it ends.
    UniqueFd lock;
    UniqueFd listener;
    QSocketNotifier* accepting = nullptr;
    // Parent of the listener's notifier and of each peer's holder, so that they go first.
    QObject notifiers;
    QPointer<QWidget> window;
    int peers = 0;

    void Listen(const std::string& socketName);
    void Accept();
    void Read(Peer& peer);
    void End(Peer& peer);
};

void SingleInstance::State::Listen(const std::string& socketName) {
    UniqueFd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socketFd.ok()) {
        return;
    }
    // A socket left by an instance that crashed answers no one; under the lock it is ours to
    // replace. The runtime directory is the user's alone, and the socket is made so too.
    unlinkat(dir.get(), socketName.c_str(), 0);
    const sockaddr_un address = SocketAddress(dir, socketName);
    if (bind(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        fchmodat(dir.get(), socketName.c_str(), 0600, 0) != 0 ||
        listen(socketFd.get(), SOMAXCONN) != 0) {
        return; // later starts find nobody listening and say so
    }
    listener = std::move(socketFd);
    accepting = new QSocketNotifier(listener.get(), QSocketNotifier::Read, &notifiers);
    QObject::connect(accepting, &QSocketNotifier::activated, accepting, [this] { Accept(); });
}

void SingleInstance::State::Accept() {
    for (;;) {
        UniqueFd fd(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.ok()) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                errno != ECONNABORTED) {
                // Out of descriptors or memory: the waiting peer would wake the loop again at
                // once. It waits in the queue until a pause has passed.
                accepting->setEnabled(false);
                QTimer::singleShot(kAcceptPause, accepting,
                                   [notifier = accepting] { notifier->setEnabled(true); });
            }
            return;
        }
        if (peers >= kMostPeers) {
            continue; // dropped at once: a later start tries again
        }
        // Only the user's own programs may ask; the runtime directory should see to that already.
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            credentials.uid != geteuid()) {
            continue;
        }
        auto peer = std::make_shared<Peer>();
        peer->fd = std::move(fd);
        peer->holder = new QObject(&notifiers);
        ++peers;
        peer->notifier = new QSocketNotifier(peer->fd.get(), QSocketNotifier::Read, peer->holder);
        QObject::connect(peer->notifier, &QSocketNotifier::activated, peer->holder,
                         [this, peer] { Read(*peer); });
        QTimer::singleShot(kRequestDeadline, peer->holder, [this, peer] { End(*peer); });
    }
}

void SingleInstance::State::Read(Peer& peer) {
    if (peer.holder == nullptr) {
        return;
    }
    char buffer[kLongestRequest + 1];
    const ssize_t got =
        recv(peer.fd.get(), buffer, sizeof buffer - peer.received.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got > 0) {
        peer.received.append(buffer, static_cast<size_t>(got));
        if (peer.received.find('\n') == std::string::npos &&
            peer.received.size() <= kLongestRequest) {
            return; // the rest of the line is still on its way
        }
        if (peer.received == kRaiseRequest) {
            if (window) {
                RaiseWindow(window);
            }
            // A few bytes into an empty buffer; a peer that went misses them.
            send(peer.fd.get(), kRaisedAnswer.data(), kRaisedAnswer.size(),
                 MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    // The request is answered, the peer went or sent too much: the connection ends with it.
    End(peer);
}

void SingleInstance::State::End(Peer& peer) {
    if (peer.holder == nullptr) {
        return;
    }
    peer.notifier->setEnabled(false);
    peer.fd.reset();
    // Its notifier and timer go with it.
    peer.holder->deleteLater();
    peer.holder = nullptr;
    --peers;
}

SingleInstance::SingleInstance(const std::string& iniPath) : state(std::make_unique<State>()) {
    state->dir = OpenRuntimeDir();
    if (!state->dir.ok()) {
        return;
    }
    const std::string name = InstanceName(iniPath);
    UniqueFd lock(openat(state->dir.get(), (name + ".lock").c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.ok()) {
        return;
    }
    const std::string socketName = name + ".socket";
    const sockaddr_un address = SocketAddress(state->dir, socketName);
    const auto end = Clock::now() + kHandOverDeadline;
    for (;;) {
        if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            state->lock = std::move(lock);
            break;
        }
        if (errno != EWOULDBLOCK) {
            return;
        }
        const Ask asked = AskToRaise(address, end);
        if (asked != Ask::NotTaken) {
            handedOver = true;
            return;
        }
        if (Clock::now() >= end) {
            unanswered = true;
            return;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    state->Listen(socketName);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::RaiseOnRequest(QWidget* window) {
    state->window = window;
}
