// The session bus address the program sets before its libraries look for one.
#include "SessionBus.h"

#include <gtest/gtest.h>

TEST(SessionBus, AnUnsetAddressNamesTheUsersBusWhenThereIsOneAndElseNone) {
    struct Case {
        std::optional<std::string> address;
        std::optional<std::string> userBus;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", "/run/user/1000/bus", std::nullopt},
        {"disabled:", std::nullopt, std::nullopt},
        {std::nullopt, "/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
        {"", "/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
        {std::nullopt, "/tmp/a b;c=d,%/bus", "unix:path=/tmp/a%20b%3bc%3dd%2c%25/bus"},
        // Without a bus of the user's, none: the libraries would start one that outlives us.
        {std::nullopt, std::nullopt, "disabled:"},
        {"", std::nullopt, "disabled:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.value_or("(unset)") + " / " + c.userBus.value_or("(no bus)"));
        EXPECT_EQ(SessionBusAddress(c.address, c.userBus), c.expected);
    }
}
