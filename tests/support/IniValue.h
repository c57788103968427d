#pragma once

#include <string>

namespace testtree {

// The value of `key` in the INI text `ini` (its first line "key=..." after a line end), up to the
// end of that line; "<missing>" when there is none, so that a failed comparison says so.
inline std::string IniValue(const std::string& ini, const std::string& key) {
    const auto at = ini.find("\n" + key + "=");
    if (at == std::string::npos) {
        return "<missing>";
    }
    const auto start = at + key.size() + 2;
    return ini.substr(start, ini.find_first_of("\r\n", start) - start);
}

} // namespace testtree
