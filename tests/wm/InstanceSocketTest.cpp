// The running instance's socket under load and in the way: a flood of idle connections holds
// none of the program's descriptors and keeps no later start from raising its window, and a
// later start that finds nobody listening says so and ends instead of opening a second window
// on the same settings.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <chrono>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include "ProgramFixture.h"
#include "UniqueFd.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

class InstanceSocket : public wm::ProgramFixture {
protected:
    // Where the running instance listens: named after its settings file.
    std::string SocketPath() const {
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray::fromStdString(ini), QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        return runtime + "/quarnel-clean-" + hash.toStdString() + ".socket";
    }
    // Starts the program confined to this test's tree with at most `descriptors` open at once,
    // and waits for its main window.
    void StartConfined(rlim_t descriptors) {
        LaunchConfined({{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}}, [descriptors] {
            const rlimit limit{descriptors, descriptors};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                _exit(126);
            }
        });
    }
};

} // namespace

// 1,100 idle connections against a program that may hold 1,024 descriptors: it closes them all
// within a few seconds, a clean that holds a descriptor for each of some hundred nested folders
// runs to the bottom, and a later start still restores the minimized window.
TEST_F(InstanceSocket, AFloodOfIdleConnectionsHoldsNothingAndALaterStartStillRaises) {
    // Nested folders "a" as deep as the path's bound allows, a matching file at the bottom.
    std::string deepest = proj;
    while (deepest.size() + 2 + std::strlen("/x.obj") < 250) {
        deepest += "/a";
    }
    mkdirp(deepest);
    const std::string bottom = deepest + "/x.obj";
    touch(bottom);
    ASSERT_GE((deepest.size() - proj.size()) / 2, 100u);
    touch(ini, "[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\nProjectDir=" +
                   proj + "\r\n");
    ASSERT_NO_FATAL_FAILURE(StartConfined(1024));

    constexpr int kFlood = 1100;
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < kFlood + 200) {
        GTEST_SKIP() << "this process may open only " << own.rlim_max << " descriptors";
    }
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    const std::string path = SocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::vector<UniqueFd> flood;
    for (int i = 0; i < kFlood; ++i) {
        UniqueFd peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ASSERT_TRUE(peer.ok());
        if (connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            flood.push_back(std::move(peer));
        }
    }
    ASSERT_EQ(flood.size(), static_cast<size_t>(kFlood)) << "connections refused";
    // Every idle one is closed by the program: none of them holds its descriptors.
    const auto open = [&] {
        size_t count = 0;
        for (const UniqueFd& peer : flood) {
            pollfd readable{peer.get(), POLLIN, 0};
            char byte = 0;
            count += !(poll(&readable, 1, 0) == 1 && recv(peer.get(), &byte, 1, 0) <= 0);
        }
        return count;
    };
    size_t stillOpen = 0;
    EXPECT_TRUE(WaitFor([&] { return (stillOpen = open()) == 0; }, 10s))
        << stillOpen << " idle connections held";

    // The clean of the deep tree (the flood connections still open on this side).
    const int height = desktop->GeometryOf(main).height;
    EXPECT_TRUE(WaitFor(
        [&] {
            desktop->Click(main, 323, height - 37);
            return WaitFor([&] { return !exists(bottom); }, 1s);
        },
        15s))
        << "the file at the bottom of the tree is still there";
    EXPECT_TRUE(WaitFor(
        [&] { return readFile(logFile).find("File " + bottom + " deleted") != std::string::npos; },
        5s))
        << readFile(logFile);

    // A later start restores the minimized window.
    wm::Run("xdotool windowminimize " + std::to_string(main));
    ASSERT_TRUE(WaitFor([&] { return desktop->Minimized(main); }, 5s));
    const pid_t second =
        wm::Spawn({exe}, {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}});
    const int code = wm::ExitCodeWithin(second, 10s);
    if (code == -1) {
        wm::Stop(second);
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(WaitFor([&] { return !desktop->Minimized(main) && desktop->OnTop(main); }, 5s))
        << "the running window was not restored";
}

// A directory where the socket should be: the running instance cannot listen, and a later start
// for the same settings says so in a message box and ends with status 1, with the settings and
// the log as they were and no main window of its own.
TEST_F(InstanceSocket, NobodyListeningALaterStartSaysSoAndEndsWithoutTouchingTheSettings) {
    mkdirp(SocketPath());
    const std::string prepared = "; prepared\r\n[Logging]\r\nLogToFile=1\r\n";
    Launch(prepared);
    const std::string log = readFile(logFile);

    const pid_t second =
        wm::Spawn({exe}, {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}}, tmp.path());
    const unsigned long box = desktop->WaitForWindow(second, wm::kMainTitle);
    EXPECT_NE(box, 0u) << "no window of the later start";
    if (box != 0) {
        const std::string type =
            wm::Run("xprop -id " + std::to_string(box) + " _NET_WM_WINDOW_TYPE");
        EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos)
            << "the later start opened a window of its own: " << type;
        wm::Run("xdotool key --window " + std::to_string(box) + " Return");
    }
    const int code = wm::ExitCodeWithin(second, 10s);
    if (code == -1) {
        wm::Stop(second);
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(readFile(ini), prepared) << "the later start stored";
    EXPECT_EQ(readFile(logFile), log) << "the later start logged";
    // Still the running instance's one main window. Asked until the answer settles: a search
    // while the later start's windows go can miss the others.
    EXPECT_NE(desktop->WaitForWindow(program, wm::kMainTitle), 0u)
        << "the running instance " << (kill(program, 0) == 0 ? "shows" : "ended, with")
        << " no single main window";
}
