// The built program under openbox while a long clean runs on its user-interface thread: its
// windows repaint and answer the window manager's ping, input waits, and a close request from
// the window manager ends the clean as a termination signal does.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "ProgramFixture.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Sends `window` a _NET_WM_PING as a window manager does and waits up to `limit` for the client's
// answer, which goes to the root window; true when it came.
bool PingAnswered(unsigned long window, std::chrono::milliseconds limit) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        ADD_FAILURE() << "cannot connect to the display";
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");
    // The mask that the answer is sent with holds StructureNotify.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    constexpr uint32_t kStamp = 0x51c0ffee; // tells this answer from the window manager's pings
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = kStamp;
    message.data.data32[2] = static_cast<uint32_t>(window);
    xcb_send_event(connection, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    bool answered = false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!answered && std::chrono::steady_clock::now() < end) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&fd, 1, 10);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* reply = reinterpret_cast<xcb_client_message_event_t*>(event);
            answered = reply->window == root && reply->type == protocols &&
                       reply->data.data32[0] == ping && reply->data.data32[1] == kStamp;
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return answered;
}

class Alive : public wm::LongCleanFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LongCleanFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(MakeTree());
    }

    // Starts the program confined to this test's tree and waits for its main window.
    void Start() {
        touch(ini, "[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=1\r\nProjectDir=" +
                       proj + "\r\n");
        LaunchConfined({{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}});
    }

    // Whether the walk still runs: the log file still grows.
    bool Walking() const {
        const off_t before = LogSize();
        return wm::WaitFor([&] { return LogSize() > before; }, 1s);
    }

    std::string Shot(unsigned long window) const {
        const std::string path = tmp / ("shot" + std::to_string(++shots) + ".png");
        wm::Run("import -window " + std::to_string(window) + " " + path);
        return readFile(path);
    }

    mutable int shots = 0;
};

} // namespace

TEST_F(Alive, DuringALongCleanTheLogWindowRepaintsPingsAreAnsweredAndClicksWait) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // View > Log, the first item of the first menu.
    unsigned long log = 0;
    ASSERT_TRUE(wm::WaitFor(
        [&] {
            desktop->Click(main, 18, 10);
            wm::Run("xdotool sleep 0.3 key Down Return");
            const auto windows = desktop->Windows(program, "Log");
            log = windows.size() == 1 ? windows[0] : 0;
            return log != 0;
        },
        15s))
        << "no log window";
    // Away from the main window's button, which it would cover.
    wm::Run("xdotool windowmove " + std::to_string(log) + " 0 430");
    std::string before;
    ASSERT_TRUE(wm::WaitFor(
        [&] {
            const std::string shot = Shot(log);
            const bool settled = shot == before;
            before = shot;
            return settled;
        },
        10s))
        << "the log window kept changing before the clean";

    ASSERT_NO_FATAL_FAILURE(StartClean(20000));
    // More than the first line: what the window shows changes while the walk runs.
    EXPECT_TRUE(wm::WaitFor([&] { return Shot(log) != before; }, 3s))
        << "the log window still shows what it showed before the clean";
    EXPECT_TRUE(Walking()) << "the walk ended before the log window was looked at";
    EXPECT_TRUE(PingAnswered(main, 1s)) << "the main window did not answer the ping within 1 s";
    EXPECT_TRUE(PingAnswered(log, 1s)) << "the log window did not answer the ping within 1 s";
    // A click on the "..." button is not handled.
    desktop->Click(main, 388, MenuHeight() + 15);
    EXPECT_TRUE(Walking());
    EXPECT_TRUE(desktop->Windows(program, "Project dir:").empty())
        << "a click was handled while the walk ran";
    EXPECT_TRUE(Walking()) << "the walk ended before the checks were made";
}

TEST_F(Alive, AWindowManagersCloseDuringALongCleanEndsItTruthfullyWithTheSettingsStored) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(StartClean(20000));
    wm::Run("wmctrl -i -c " + std::to_string(main)); // as the close button does
    ASSERT_EQ(Ended(10s), 0);

    ExpectATrueLog();
    EXPECT_EQ(IniValue(readFile(ini), "MaxUiLogLines"), "1000"); // written by this run
}
