#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <cstdlib>

#include "UniqueFd.h"

namespace {
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
// A request is one short line; a peer that sends more is cut off.
constexpr qint64 kLongestRequest = 64;
// Between taking the lock and listening, the first start leaves a moment in which its socket
// does not answer yet.
constexpr int kConnectTries = 20;
constexpr unsigned long kConnectPauseMs = 50;
constexpr int kSocketWaitMs = 1000;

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

// Whether the instance listening at `path` took the request. The lock's holder is alive, so a
// request written is a request that it reads, if only after the clean it runs has ended.
bool SendRaiseRequest(const QString& path) {
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kSocketWaitMs)) {
            socket.write(kRaiseRequest);
            const bool sent =
                socket.waitForBytesWritten(kSocketWaitMs) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(kConnectPauseMs);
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
} // namespace

struct SingleInstance::State {
    // Not QLockFile: its staleness test guesses from a process id, which a new process may have
    // taken; the kernel lets go of a flock() lock the moment its process ends, however it ends.
    UniqueFd lock;
    QLocalServer server;
    QPointer<QWidget> window;
};

SingleInstance::SingleInstance(const std::string& iniPath) : state(std::make_unique<State>()) {
    const std::string dir = RuntimeDir();
    if (dir.empty()) {
        return;
    }
    const std::string base = InstanceBase(dir, iniPath);
    const QString socketPath = QString::fromStdString(base + ".socket");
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
    // A socket left by an instance that crashed answers no one; under the lock it is ours to
    // replace.
    QLocalServer::removeServer(socketPath);
    state->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!state->server.listen(socketPath)) {
        return;
    }
    QObject::connect(&state->server, &QLocalServer::newConnection, &state->server, [this] {
        while (QLocalSocket* peer = state->server.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            const auto readRequest = [this, peer] {
                if (peer->canReadLine()) {
                    if (peer->readLine(kLongestRequest + 1) == kRaiseRequest && state->window) {
                        Raise(state->window);
                    }
                    peer->disconnectFromServer();
                } else if (peer->bytesAvailable() > kLongestRequest) {
                    peer->abort();
                }
            };
            QObject::connect(peer, &QLocalSocket::readyRead, peer, readRequest);
            readRequest();
        }
    });
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::RaiseOnRequest(QWidget* window) {
    state->window = window;
}
