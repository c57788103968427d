#include "LogLine.h"

namespace testtree {

namespace {
bool HasStamp(std::string_view line) {
    static constexpr std::string_view kShape = "0000-00-00 00:00:00.000  ";
    if (line.size() < kShape.size()) {
        return false;
    }
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}
} // namespace

std::string LogMessage(std::string_view line) {
    if (!HasStamp(line)) {
        return "(no stamp) " + std::string(line);
    }
    return std::string(line.substr(kLogPrefixLength));
}

std::vector<std::string> LogMessages(std::string_view text) {
    std::vector<std::string> messages;
    while (!text.empty()) {
        const size_t end = text.find(kLogLineEnd);
        messages.push_back(LogMessage(text.substr(0, end)));
        text = end == std::string_view::npos ? std::string_view()
                                             : text.substr(end + kLogLineEnd.size());
    }
    return messages;
}

} // namespace testtree
