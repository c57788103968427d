// The platform choice at start-up, from the environment and from what answers on this machine.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "DisplayPlatform.h"
#include "TempTree.h"

using namespace testtree;

namespace {

struct ChoiceCase {
    const char* what;
    std::optional<std::string> qtPlatform;
    bool x;
    bool wayland;
    PlatformChoice expected;
};

TEST(ChoosePlatform, PrefersXWhenUnchosenRespectsAChoiceAndSeesWhenNothingAnswers) {
    using enum PlatformChoice;
    const ChoiceCase cases[] = {
        {"unset, X and Wayland answer", std::nullopt, true, true, Xcb},
        {"unset, only X answers", std::nullopt, true, false, Xcb},
        {"empty counts as unset", std::string(), true, true, Xcb},
        {"unset, only Wayland answers", std::nullopt, false, true, AsConfigured},
        {"unset, nothing answers", std::nullopt, false, false, NoDisplay},
        {"wayland chosen while X answers too", "wayland", true, true, AsConfigured},
        {"xcb chosen", "xcb", true, false, AsConfigured},
        {"xcb chosen, no X", "xcb", false, true, NoDisplay},
        {"xcb with options, nothing answers", "xcb:nograb", false, false, NoDisplay},
        {"wayland-egl chosen, no Wayland", "wayland-egl", true, false, NoDisplay},
        {"a list, its second entry answers", "wayland;xcb", true, false, AsConfigured},
        {"a list, nothing answers", "wayland;xcb", false, false, NoDisplay},
        {"offscreen needs no display", "offscreen", false, false, AsConfigured},
        {"a list with another platform", "xcb;offscreen", false, false, AsConfigured},
    };
    for (const ChoiceCase& c : cases) {
        const DisplayEnvironment env{c.qtPlatform, ":7", "wayland-7"};
        EXPECT_EQ(ChoosePlatform(env, {[&] { return c.x; }, [&] { return c.wayland; }}), c.expected)
            << c.what;
    }
}

TEST(ChoosePlatform, AChoiceThatNeedsNoDisplayProbesNothing) {
    int probed = 0;
    const DisplayProbes counting{[&] { return ++probed, false; }, [&] { return ++probed, false; }};
    EXPECT_EQ(ChoosePlatform({"offscreen", std::nullopt, std::nullopt}, counting),
              PlatformChoice::AsConfigured);
    EXPECT_EQ(probed, 0);
}

TEST(NoDisplayMessage, NamesBothVariablesWithTheirValues) {
    EXPECT_EQ(NoDisplayMessage({std::nullopt, std::nullopt, std::nullopt}),
              "cannot open display: DISPLAY is not set, WAYLAND_DISPLAY is not set");
    EXPECT_EQ(NoDisplayMessage({"xcb", ":3", "wayland-1"}),
              "cannot open display: DISPLAY=:3, WAYLAND_DISPLAY=wayland-1");
}

// Sets or unsets variables for one test and puts the old values back.
class ScopedEnv {
public:
    void Set(const char* name, const std::optional<std::string>& value) {
        if (saved.find(name) == saved.end()) {
            const char* old = std::getenv(name);
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// A socket that accepts connections, as a compositor's does.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd, 4) != 0) {
            throw std::runtime_error("cannot listen on " + path);
        }
    }
    ~ListeningSocket() { close(fd); }

private:
    int fd = -1;
};

TEST(WaylandDisplayReachable, ConnectsToTheSocketThatTheVariablesName) {
    TempDir runtime;
    ScopedEnv env;
    env.Set("WAYLAND_SOCKET", std::nullopt);
    env.Set("XDG_RUNTIME_DIR", runtime.path());
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_FALSE(WaylandDisplayReachable()) << "nothing listens";

    const ListeningSocket fallback(runtime / "wayland-0");
    EXPECT_TRUE(WaylandDisplayReachable()) << "wayland-0 when unset";
    env.Set("WAYLAND_DISPLAY", "wl-test");
    EXPECT_FALSE(WaylandDisplayReachable()) << "a name nobody serves";
    const ListeningSocket named(runtime / "wl-test");
    EXPECT_TRUE(WaylandDisplayReachable()) << "a name in the runtime folder";

    env.Set("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_FALSE(WaylandDisplayReachable()) << "a relative name without a runtime folder";
    env.Set("WAYLAND_DISPLAY", runtime / "wl-test");
    EXPECT_TRUE(WaylandDisplayReachable()) << "an absolute path";

    touch(runtime / "plain-file");
    env.Set("WAYLAND_DISPLAY", runtime / "plain-file");
    EXPECT_FALSE(WaylandDisplayReachable()) << "a file that is no socket";
    env.Set("WAYLAND_SOCKET", "5");
    EXPECT_TRUE(WaylandDisplayReachable()) << "a handed-over connection";
}

TEST(XDisplayReachable, AnswersForARunningServerOnly) {
    ScopedEnv env;
    env.Set("DISPLAY", std::nullopt);
    EXPECT_FALSE(XDisplayReachable());
    env.Set("DISPLAY", "");
    EXPECT_FALSE(XDisplayReachable());

    // An X server of its own, on a display number that it picks and writes to its stdout.
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    if (!server.waitForStarted(5000)) {
        GTEST_SKIP() << "Xvfb does not start here";
    }
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000)) {
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb named no display";
    const std::string display = ":" + number.trimmed().toStdString();
    env.Set("DISPLAY", display);
    EXPECT_TRUE(XDisplayReachable()) << display;

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    // Servers started beside this test take the lowest free number, the one just given up
    // among them, so the probe's "no" is asked of a number far above: nothing serves it.
    env.Set("DISPLAY", ":" + std::to_string(number.trimmed().toInt() + 4000));
    EXPECT_FALSE(XDisplayReachable()) << "a display that no server holds";
}

} // namespace
