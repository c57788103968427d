#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testtree {

// A log line is the local time stamp "yyyy-mm-dd hh:mm:ss.zzz", two blanks and the message.
inline constexpr size_t kLogPrefixLength = 25;

// What ends a line in the log file: CR LF on Windows, as text mode stores it; LF on Linux.
#ifdef _WIN32
inline constexpr std::string_view kLogLineEnd = "\r\n";
#else
inline constexpr std::string_view kLogLineEnd = "\n";
#endif

// The message of one log line (without a line end). A line that does not begin with a stamp of
// that shape and the two blanks comes back whole behind "(no stamp) ", so that the comparison
// with the expected message fails and shows the line.
std::string LogMessage(std::string_view line);

// The messages of the lines of a log file's whole text, split at kLogLineEnd, in order; a last
// line without its line end counts too.
std::vector<std::string> LogMessages(std::string_view text);

} // namespace testtree
