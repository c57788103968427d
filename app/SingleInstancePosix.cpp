#include "SingleInstance.h"

#include <fcntl.h>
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
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "UniqueFd.h"

namespace {
constexpr std::string_view kRaiseRequest = "raise\n";
// A request is one short line; a peer that sends more is cut off.
constexpr size_t kLongestRequest = 64;
// Between taking the lock and listening, the first start leaves a moment in which its socket
// does not answer yet.
constexpr int kConnectTries = 20;
constexpr auto kConnectPause = std::chrono::milliseconds(50);

// $XDG_RUNTIME_DIR when it is what the base directory rules make it: absolute, a directory that
// the user owns and nobody else may enter. Anything else could let another user answer in place
// of the running instance, so it is not used at all.
std::string RuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (dir == nullptr || dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        return {};
    }
    return dir;
}

// The lock's and the socket's path without extension. The settings file's path is hashed, as a
// socket's path must stay short.
std::string InstanceBase(const std::string& dir, const std::string& iniPath) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(iniPath), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return dir + "/quarnel-clean-" + hash.toStdString();
}

// The socket address of `path`; false when the path does not fit into one.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether the instance listening at `path` took the request. The lock's holder is alive, so a
// request written is a request that it reads, if only after the clean it runs has ended.
bool SendRaiseRequest(const std::string& path) {
    sockaddr_un address{};
    if (!SocketAddress(path, address)) {
        return false;
    }
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        const UniqueFd peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!peer.ok()) {
            return false;
        }
        if (connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // Six bytes into an empty socket buffer: one send takes them all or fails.
            return send(peer.get(), kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(kRaiseRequest.size());
        }
        if (errno != ENOENT && errno != ECONNREFUSED) {
            return false;
        }
        std::this_thread::sleep_for(kConnectPause);
    }
    return false;
}

void Raise(QWidget* window) {
    if (window->isMinimized()) {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    window->raise();
    window->activateWindow();
}

// One accepted connection: what it sent so far. It goes when its notifier does.
struct Peer {
    UniqueFd fd;
    std::string received;
};
} // namespace

struct SingleInstance::State {
    // Not QLockFile: its staleness test guesses from a process id, which a new process may have
    // taken; the kernel lets go of a flock() lock the moment its process ends, however it ends.
    UniqueFd lock;
    UniqueFd listener;
    QSocketNotifier* accepting = nullptr;
    // Parent of the notifiers, of the listener's and of each peer's, so that they go first.
    QObject notifiers;
    QPointer<QWidget> window;

    void Accept();
    void Read(QSocketNotifier* notifier, Peer& peer);
};

void SingleInstance::State::Accept() {
    for (;;) {
        UniqueFd fd(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.ok()) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                errno != ECONNABORTED) {
                // Out of descriptors or memory: the waiting peer would wake the loop again at
                // once, for ever. Later requests then go unanswered; nothing else is lost.
                accepting->setEnabled(false);
            }
            return;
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
        auto* notifier = new QSocketNotifier(peer->fd.get(), QSocketNotifier::Read, &notifiers);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                         [this, notifier, peer] { Read(notifier, *peer); });
    }
}

void SingleInstance::State::Read(QSocketNotifier* notifier, Peer& peer) {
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
        if (peer.received == kRaiseRequest && window) {
            Raise(window);
        }
    }
    // The request is read, the peer went or sent too much: the connection ends with it.
    notifier->setEnabled(false);
    notifier->deleteLater();
}

SingleInstance::SingleInstance(const std::string& iniPath) : state(std::make_unique<State>()) {
    const std::string dir = RuntimeDir();
    if (dir.empty()) {
        return;
    }
    const std::string base = InstanceBase(dir, iniPath);
    const std::string socketPath = base + ".socket";
    UniqueFd lock(open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.ok()) {
        return;
    }
    if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            handedOver = SendRaiseRequest(socketPath);
        }
        return;
    }
    state->lock = std::move(lock);
    sockaddr_un address{};
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!SocketAddress(socketPath, address) || !listener.ok()) {
        return;
    }
    // A socket left by an instance that crashed answers no one; under the lock it is ours to
    // replace. The runtime directory is the user's alone, and the socket is made so too.
    unlink(socketPath.c_str());
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath.c_str(), 0600) != 0 || listen(listener.get(), SOMAXCONN) != 0) {
        return;
    }
    state->listener = std::move(listener);
    state->accepting =
        new QSocketNotifier(state->listener.get(), QSocketNotifier::Read, &state->notifiers);
    QObject::connect(state->accepting, &QSocketNotifier::activated, state->accepting,
                     [this] { state->Accept(); });
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::RaiseOnRequest(QWidget* window) {
    state->window = window;
}
