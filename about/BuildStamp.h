#pragma once

#include <string>

// The date and time this unit was compiled, as the compiler states them: "Mmm dd yyyy, hh:mm:ss"
// ("Oct 15 2012, 22:48:20"; a day below 10 is padded with a blank: "Oct  5 2012"). The compiler
// takes them from SOURCE_DATE_EPOCH (UTC) when that is set, which makes a build reproducible.
std::string BuildStamp();
