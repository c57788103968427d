#pragma once

#include <chrono>
#include <string>

using TDateTime = std::chrono::system_clock::time_point;

// The current date and time.
TDateTime Now();

// `time` in local time as "yyyy-mm-dd hh:mm:ss.zzz" (24-hour clock, ':' as the time separator,
// milliseconds in three digits): always 23 characters.
std::string FormatDateTime(TDateTime time);
