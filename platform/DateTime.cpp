/*
 * Reads the system clock and renders a time point as local text, splitting it into whole seconds
 * for the calendar fields and a remainder for the milliseconds.
 */
#include "DateTime.h"

#include <cstdio>
#include <ctime>

TDateTime Now() {
    return std::chrono::system_clock::now();
}

std::string FormatDateTime(TDateTime time) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    auto secs = duration_cast<seconds>(sinceEpoch);
    auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
    if (millis < 0) { // before 1970: floor, not truncate
        // For example, 250 ms before the epoch splits into 0 s and -250 ms, which becomes -1 s and
        // 750 ms.
        millis += 1000;
        secs -= seconds(1);
    }
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}
