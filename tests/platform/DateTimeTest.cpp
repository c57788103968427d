#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "DateTime.h"

TEST(FormatDateTime, LocalTimeWithMilliseconds) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 2012-10-15 22:48:20.007 UTC
    const TDateTime t{std::chrono::milliseconds(1350341300007LL)};
    EXPECT_EQ(FormatDateTime(t), "2012-10-15 22:48:20.007");
    EXPECT_EQ(FormatDateTime(TDateTime{}), "1970-01-01 00:00:00.000");
    EXPECT_EQ(FormatDateTime(TDateTime{std::chrono::milliseconds(-1)}), "1969-12-31 23:59:59.999");

    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(FormatDateTime(t), "2012-10-15 23:48:20.007");
}
