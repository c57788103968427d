// The one running instance per settings file, with two real processes of the built program on
// the offscreen platform: whether the second start hands over and ends, by what the session's
// runtime directory is. (Raising the window under a window manager: tests/wm.)
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "ChildExit.h"
#include "ProgramCopy.h"
#include "TempTree.h"
#include "UniqueFd.h"
#include "WaitFor.h"

using namespace testtree;

namespace {

int Starts(const std::string& logFile) {
    if (!exists(logFile)) {
        return 0;
    }
    const std::string log = readFile(logFile);
    int count = 0;
    for (auto at = log.find("Application started"); at != std::string::npos;
         at = log.find("Application started", at + 1)) {
        ++count;
    }
    return count;
}

// The built program copied into a tree of its own, logging, with a runtime directory of the
// user's own; Start() starts its first instance there.
struct RunningInstance {
    // Starts the first instance and waits for its start in the log. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(CopyProgram(exe));
        touch(tmp / "quarnel-clean.ini", "[Logging]\r\nLogToFile=1\r\n");
        mkdirp(tmp / "runtime");
        ASSERT_EQ(chmod((tmp / "runtime").c_str(), 0700), 0);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp / "runtime"));
        first.setProcessEnvironment(environment);
        first.start(QString::fromStdString(exe), {});
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([&] { return Starts(logFile) == 1; }, std::chrono::seconds(20)));
    }

    // Ends the first instance as a termination signal does; it ends with 0.
    void End() {
        kill(static_cast<pid_t>(first.processId()), SIGTERM);
        ASSERT_TRUE(first.waitForFinished(20000));
        EXPECT_EQ(first.exitCode(), 0);
    }

    // Where the running instance listens: named after its settings file.
    std::string SocketName() const {
        const std::string hash =
            QCryptographicHash::hash(QByteArray::fromStdString(IniFilePath(exe)),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(16)
                .toStdString();
        return "quarnel-clean-" + hash + ".socket";
    }

    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    const std::string logFile = tmp / "quarnel-clean.log";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
};

} // namespace

// Only a runtime directory of the user's own that nobody else may enter is used: another one
// could let someone else answer in place of the running instance, so then every start runs.
TEST(SingleInstance, ASecondStartHandsOverOnlyThroughARuntimeDirectoryOfTheUsersOwn) {
    struct Case {
        const char* name;
        mode_t mode; // 0: XDG_RUNTIME_DIR unset
        bool handsOver;
        // Below the test's tree; longer than a socket's address holds in the last case.
        std::string runtime = "runtime";
    };
    const std::string tooLong = "runtime/" + std::string(60, 'r') + "/" + std::string(60, 'r');
    for (const Case& c : {Case{"private", 0700, true}, Case{"open to the group", 0750, false},
                          Case{"unset", 0, false},
                          Case{"a path too long for a socket's address", 0700, true, tooLong}}) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string exe = tmp / "quarnel-clean";
        ASSERT_NO_FATAL_FAILURE(CopyProgram(exe));
        const std::string ini = "[Logging]\r\nLogToFile=1\r\n";
        touch(tmp / "quarnel-clean.ini", ini);
        const std::string logFile = tmp / "quarnel-clean.log";
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("XDG_RUNTIME_DIR");
        // Without a runtime folder Qt makes one of its own under TMPDIR: in the test's tree.
        environment.insert("TMPDIR", QString::fromStdString(tmp.path()));
        if (c.mode != 0) {
            mkdirp(tmp / c.runtime);
            ASSERT_EQ(chmod((tmp / c.runtime).c_str(), c.mode), 0);
            environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp / c.runtime));
        }
        QProcess first;
        QProcess second;
        for (QProcess* program : {&first, &second}) {
            program->setProcessEnvironment(environment);
        }
        first.start(QString::fromStdString(exe), {});
        ASSERT_TRUE(WaitFor([&] { return Starts(logFile) == 1; }, std::chrono::seconds(20)));
        second.start(QString::fromStdString(exe), {});
        ASSERT_TRUE(second.waitForStarted(10000));
        if (c.handsOver) {
            ASSERT_TRUE(second.waitForFinished(10000));
            EXPECT_EQ(second.exitCode(), 0);
            EXPECT_EQ(readFile(tmp / "quarnel-clean.ini"), ini) << "the second start stored";
            EXPECT_EQ(Starts(logFile), 1);
        } else {
            EXPECT_TRUE(WaitFor([&] { return Starts(logFile) == 2; }, std::chrono::seconds(20)));
            kill(static_cast<pid_t>(second.processId()), SIGTERM);
            ASSERT_TRUE(second.waitForFinished(20000));
        }
        kill(static_cast<pid_t>(first.processId()), SIGTERM);
        ASSERT_TRUE(first.waitForFinished(20000));
        EXPECT_EQ(first.exitCode(), 0);
    }
}

// The running instance reads requests while its window is up: a peer that connects and says
// nothing, one that sends more than a request, and one that sends the request in pieces keep no
// later start from handing over, and none of them ends the running one.
TEST(SingleInstance, PeersThatSayNothingOrTooMuchKeepNoLaterStartFromHandingOver) {
    RunningInstance running;
    ASSERT_NO_FATAL_FAILURE(running.Start());
    const std::string socketPath = running.tmp / ("runtime/" + running.SocketName());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const auto connected = [&] {
        UniqueFd peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0)
            << std::strerror(errno);
        const timeval limit{10, 0}; // every wait below has its deadline
        setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return peer;
    };
    const UniqueFd silent = connected();
    const UniqueFd talkative = connected();
    const std::string tooMuch(4096, 'x');
    EXPECT_EQ(send(talkative.get(), tooMuch.data(), tooMuch.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(tooMuch.size()));
    const UniqueFd inPieces = connected();
    EXPECT_EQ(send(inPieces.get(), "rai", 3, MSG_NOSIGNAL), 3);

    QProcess second;
    second.setProcessEnvironment(running.environment);
    second.start(QString::fromStdString(running.exe), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(send(inPieces.get(), "se\n", 3, MSG_NOSIGNAL), 3);
    // The one who sent too much is cut off (reset, as its bytes went unread), the rest of the
    // request is read, answered and the connection closed; the silent one is closed at its
    // deadline.
    char byte = 0;
    EXPECT_LE(recv(talkative.get(), &byte, 1, 0), 0);
    char answer[8] = {};
    EXPECT_EQ(recv(inPieces.get(), answer, sizeof answer, MSG_WAITALL), 3);
    EXPECT_STREQ(answer, "ok\n");
    EXPECT_EQ(recv(silent.get(), &byte, 1, 0), 0) << "a silent peer was held";
    EXPECT_EQ(Starts(running.logFile), 1);
    EXPECT_EQ(running.first.state(), QProcess::Running);

    running.End();
}

// The socket and the runtime directory are the user's alone after the first start; should that
// guard fail (here the directory and the socket opened to everyone), the running instance still
// refuses a peer of another user, while it answers the user's own.
TEST(SingleInstance, TheSocketIsTheUsersAloneAndAnotherUsersRequestIsRefused) {
    RunningInstance running;
    ASSERT_NO_FATAL_FAILURE(running.Start());
    const TempDir& tmp = running.tmp;
    const std::string socketName = running.SocketName();
    const std::string socketPath = tmp / ("runtime/" + socketName);
    struct stat st {};
    ASSERT_EQ(stat(socketPath.c_str(), &st), 0) << std::strerror(errno);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the socket is not the user's alone";
    ASSERT_EQ(stat((tmp / "runtime").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the runtime directory is not the user's alone";

    // What a peer as `uid` hears to the request: 0 an answer, 1 the connection closed without
    // one, 2 no connection, 3 no answer within its deadline.
    const auto heard = [&](uid_t uid) {
        // The directory is opened before the drop, so that the folders above it (the test's
        // temporary folders) need not be opened to the other user too.
        const UniqueFd runtime(open((tmp / "runtime").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::string path =
            "/proc/self/fd/" + std::to_string(runtime.get()) + "/" + socketName;
        const pid_t child = fork();
        if (child == 0) {
            if (uid != geteuid() &&
                (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
                ExitChild(4);
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ExitChild(2);
            }
            // The listener may refuse the peer before its request is out: then the send
            // finds the connection closed, which is the refusal too.
            if (send(peer, "raise\n", 6, MSG_NOSIGNAL) != 6) {
                ExitChild(errno == EPIPE || errno == ECONNRESET ? 1 : 2);
            }
            pollfd readable{peer, POLLIN, 0};
            if (poll(&readable, 1, 10000) != 1) {
                ExitChild(3);
            }
            char answer[8] = {};
            ExitChild(recv(peer, answer, sizeof answer, MSG_WAITALL) == 3 &&
                              std::strcmp(answer, "ok\n") == 0
                          ? 0
                          : 1);
        }
        int status = 0;
        if (child < 0 || !EndedWithin(child, std::chrono::seconds(20), status)) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(heard(geteuid()), 0) << "the user's own request went unanswered";
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chmod((tmp / "runtime").c_str(), 0711), 0);
        ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
        constexpr uid_t kSpareUid = 65534;
        EXPECT_EQ(heard(kSpareUid), 1) << "another user's request was not refused";
    }

    ASSERT_NO_FATAL_FAILURE(running.End());
    if (!root) {
        GTEST_SKIP() << "another user's peer needs a run as root";
    }
}
