// The built program as a screen reader reaches it over a real AT-SPI bus of the test's own: its
// actions reach a control only where a click would (not behind a modal window, not during a
// walk), and focus and ticks in the tick lists are announced as a screen reader needs them.
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "AtSpiClient.h"
#include "ProgramFixture.h"

using namespace testtree;
using namespace std::chrono_literals;

namespace {

constexpr int kEnabled = 8;
constexpr int kChecked = 4;
constexpr int kSensitive = 24;

class Accessibility : public wm::LongCleanFixture {
protected:
    void SetUp() override {
        if (!wm::AtSpiBuses::Available()) {
            // Skipped only where the package is truly absent (the Makefile's deps install it);
            // installed but not where it is looked for is a failure.
            if (wm::Run("dpkg-query -W -f='${Status}' at-spi2-core").find("install ok installed") !=
                std::string::npos) {
                FAIL() << "at-spi2-core is installed, but its launcher or registry is not in "
                          "/usr/libexec";
            }
            GTEST_SKIP() << "at-spi2-core is not installed (make deps installs it)";
        }
        ASSERT_NO_FATAL_FAILURE(LongCleanFixture::SetUp());
        buses = std::make_unique<wm::AtSpiBuses>(tmp / "buses");
        client = std::make_unique<wm::AtSpiClient>(buses->A11yAddress());
        client->Listen();
    }
    void TearDown() override {
        wm::Stop(program);
        program = -1;
        client.reset();
        buses.reset();
        LongCleanFixture::TearDown();
    }

    // Starts the program confined to the test's tree, on the test's display and buses, and
    // waits for its main window and for it on the accessibility bus.
    void Start(const std::string& iniBody) {
        touch(ini, iniBody);
        ASSERT_NO_FATAL_FAILURE(
            LaunchConfined({{"QT_QPA_PLATFORM", "xcb"},
                            {"XDG_RUNTIME_DIR", buses->RuntimeDir()},
                            {"DBUS_SESSION_BUS_ADDRESS", buses->SessionAddress()}}));
        app = client->WaitForApplication("quarnel-clean", 20s);
        ASSERT_TRUE(app.has_value()) << "the program did not come onto the accessibility bus";
        // The dialogs are made after the first paint: until then the menu's actions are off.
        const auto settings = client->Find(*app, "Settings", "menu item");
        ASSERT_TRUE(settings.has_value());
        ASSERT_TRUE(wm::WaitFor(
            [&] { return client->ActionNames(*settings) == std::vector<QString>{"Press"}; }, 10s));
    }

    wm::Accessible Get(const QString& name, const QString& role) {
        auto found = client->Find(*app, name, role);
        if (!found) {
            ADD_FAILURE() << "no " << role.toStdString() << " \"" << name.toStdString() << "\"";
            return {};
        }
        return *found;
    }

    bool Usable(const wm::Accessible& object) {
        return client->HasState(object, kEnabled) && client->HasState(object, kSensitive);
    }

    std::unique_ptr<wm::AtSpiBuses> buses;
    std::unique_ptr<wm::AtSpiClient> client;
    std::optional<wm::Accessible> app;
};

std::string Ini(const std::string& proj, const char* files) {
    return std::string("[Logging]\r\nLogToFile=1\r\n[Application]\r\nFilesToDelete=") + files +
           "\r\nProjectDir=" + proj + "\r\n";
}

} // namespace

// A modal window over the main window (Settings, the folder chooser), opened through the
// accessibility bus as well, which answers the request at once: a press on the clean button, a
// toggle of a tick and a new directory text are refused and do nothing, then or once the window has
// gone, and the main window's controls say they are not available meanwhile.
TEST_F(Accessibility, BehindAModalWindowActionsAreRefusedAndDoNothing) {
    struct Case {
        const char* opener;
        const char* openerRole;
        const char* title;
    };
    for (const Case& c : {Case{"Settings", "menu item", "Settings"},
                          Case{"Choose the project directory", "push button", "Project dir:"}}) {
        SCOPED_TRACE(c.title);
        touch(proj + "/m1.bak");
        touch(proj + "/m2.bak");
        ASSERT_NO_FATAL_FAILURE(Start(Ini(proj, "16"))); // *.bak
        const wm::Accessible clean = Get("Clean project directory", "push button");
        const wm::Accessible tick = Get("*.obj", "check box");
        const wm::Accessible field = Get("Project directory", "text");
        ASSERT_TRUE(Usable(clean));

        client->Pump();
        client->events.clear();
        // A screen reader is told when the button's availability changes, either way.
        const auto heard = [&](int enabled) {
            client->Pump();
            return std::any_of(client->events.begin(), client->events.end(),
                               [&](const wm::AtSpiEvent& event) {
                                   return event.kind == "enabled" && event.path == clean.path &&
                                          event.detail == enabled;
                               });
        };
        // Answered at once, though what it opens is modal.
        EXPECT_EQ(client->DoAction(Get(c.opener, c.openerRole), "Press"),
                  std::optional<bool>(true));
        ASSERT_NE(desktop->WaitForWindow(program, c.title), 0u) << "no modal window";
        EXPECT_TRUE(wm::WaitFor([&] { return !Usable(clean); }, 5s))
            << "the clean button still says it is available behind the modal window";
        EXPECT_TRUE(wm::WaitFor([&] { return heard(0); }, 5s)) << "no change was announced";
        EXPECT_FALSE(Usable(tick));
        EXPECT_NE(client->DoAction(clean, "Press"), std::optional<bool>(true));
        EXPECT_NE(client->DoAction(tick, "Toggle"), std::optional<bool>(true));
        client->SetText(field, "/");
        EXPECT_FALSE(client->HasState(tick, kChecked));
        EXPECT_TRUE(exists(proj + "/m1.bak"));

        // The modal window's own controls act: its Cancel closes it.
        const auto dialog = client->Find(*app, c.title, "dialog");
        ASSERT_TRUE(dialog.has_value());
        const auto cancel = client->Find(*dialog, "Cancel", "push button");
        ASSERT_TRUE(cancel.has_value());
        EXPECT_EQ(client->DoAction(*cancel, "Press"), std::optional<bool>(true));
        ASSERT_TRUE(wm::WaitFor([&] { return Usable(clean); }, 10s))
            << "the main window stayed blocked";
        EXPECT_TRUE(wm::WaitFor([&] { return heard(1); }, 5s)) << "no change back was announced";
        EXPECT_TRUE(exists(proj + "/m1.bak"));
        EXPECT_TRUE(exists(proj + "/m2.bak"));
        EXPECT_FALSE(client->HasState(tick, kChecked));
        EXPECT_EQ(client->Name(field), "Project directory");

        wm::Stop(program);
        program = -1;
        const std::string stored = readFile(ini);
        EXPECT_EQ(IniValue(stored, "FilesToDelete"), "16");
        EXPECT_EQ(IniValue(stored, "ProjectDir"), proj);
    }
}

// During a walk a press on the clean button and a toggle of a tick are refused: the walk runs
// once, the tick stays, and once the walk is over nothing that came meanwhile acts.
TEST_F(Accessibility, DuringAWalkPressAndToggleAreRefused) {
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    ASSERT_NO_FATAL_FAILURE(Start(Ini(proj, "1"))); // *.obj
    const wm::Accessible clean = Get("Clean project directory", "push button");
    const wm::Accessible tick = Get("*.tds", "check box");
    ASSERT_EQ(client->DoAction(clean, "Press"), std::optional<bool>(true));
    ASSERT_TRUE(wm::WaitFor([&] { return LogSize() > 20000; }, 30s)) << "the clean did not start";

    EXPECT_FALSE(Usable(clean));
    EXPECT_NE(client->DoAction(clean, "Press"), std::optional<bool>(true));
    EXPECT_NE(client->DoAction(tick, "Toggle"), std::optional<bool>(true));
    EXPECT_FALSE(client->HasState(tick, kChecked));
    const off_t during = LogSize();

    ASSERT_TRUE(wm::WaitFor([&] { return Usable(clean); }, 120s)) << "the walk did not end";
    // A second walk would delete this file.
    touch(proj + "/after.obj");
    EXPECT_FALSE(client->HasState(tick, kChecked));
    EXPECT_TRUE(Usable(clean));
    EXPECT_TRUE(exists(proj + "/after.obj"));
    EXPECT_GT(LogSize(), during);
    wm::Stop(program);
    program = -1;
    EXPECT_TRUE(exists(proj + "/after.obj"));
    EXPECT_EQ(IniValue(readFile(ini), "FilesToDelete"), "1");
}

// Tab into a tick list: the focus lands on its current row (the first, none being current) and
// a screen reader hears it there, with the row's name and tick; Space then ticks that row and
// the reader hears the change on it.
TEST_F(Accessibility, FocusEnteringATickListIsAnnouncedOnItsRowAndATickOnTheRow) {
    ASSERT_NO_FATAL_FAILURE(Start(Ini(proj, "0")));
    // The clean button comes before the list of files in the tab order.
    const wm::Accessible list = Get("Files to delete", "list");
    const wm::Accessible button = Get("Clean project directory", "push button");
    const wm::Accessible first = Get("*.obj", "check box");
    wm::Run("xdotool windowactivate --sync " + std::to_string(main));
    ASSERT_EQ(client->DoAction(button, "SetFocus"), std::optional<bool>(true));
    ASSERT_TRUE(wm::WaitFor([&] { return client->HasState(button, 12); }, 5s));

    client->Pump();
    client->events.clear();
    wm::Run("xdotool key --window " + std::to_string(main) + " Tab");
    const auto lastFocus = [&] {
        client->Pump();
        QString path;
        for (const wm::AtSpiEvent& event : client->events) {
            if (event.kind == "Focus") {
                path = event.path;
            }
        }
        return path;
    };
    EXPECT_TRUE(wm::WaitFor([&] { return lastFocus() == first.path; }, 5s))
        << "the last focus event went to " << lastFocus().toStdString() << ", the list is "
        << list.path.toStdString() << ", its first row " << first.path.toStdString();
    EXPECT_EQ(client->Name(first), "*.obj");
    EXPECT_FALSE(client->HasState(first, kChecked));

    wm::Run("xdotool key --window " + std::to_string(main) + " space");
    const auto checkedOnRow = [&] {
        client->Pump();
        for (const wm::AtSpiEvent& event : client->events) {
            if (event.kind == "checked" && event.path == first.path && event.detail == 1) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(wm::WaitFor(checkedOnRow, 5s)) << "no checked change on the focused row";
    EXPECT_TRUE(client->HasState(first, kChecked));
    // The focus came before the tick, as the reader must hear them.
    int focusAt = -1, checkedAt = -1;
    for (int i = 0; i < static_cast<int>(client->events.size()); ++i) {
        const wm::AtSpiEvent& event = client->events[i];
        if (event.path == first.path && event.kind == "Focus" && focusAt < 0) {
            focusAt = i;
        }
        if (event.path == first.path && event.kind == "checked" && checkedAt < 0) {
            checkedAt = i;
        }
    }
    EXPECT_GE(focusAt, 0);
    EXPECT_LT(focusAt, checkedAt);
}
