#pragma once

#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "Settings.h"

namespace testtree {

// The text a key of SettingsTable holds for `settings`, as the file stores it: a number in its
// signed form (an unsigned field by its bit pattern), a flag as 1 or 0, a text as it stands.
inline std::string StoredText(const Settings& settings, const SettingsEntry& entry) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = settings.*member;
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<T, bool>) {
                return value ? "1" : "0";
            } else {
                return std::to_string(static_cast<int32_t>(value));
            }
        },
        entry.field);
}

// The "name=value" lines, with CR LF, of the keys of `section` in table order, but for `skip`.
inline std::string KeyLines(const Settings& settings, const std::string& section,
                            const std::set<std::string>& skip = {}) {
    std::string text;
    for (const SettingsEntry& entry : SettingsTable) {
        if (entry.key.section == section && !skip.contains(entry.key.name)) {
            text += std::string(entry.key.name) + "=" + StoredText(settings, entry) + "\r\n";
        }
    }
    return text;
}

// Each section of the table in its order, but for `skip`, with its heading and its key lines:
// what a store of `settings` adds for sections a file does not hold yet.
inline std::string SectionsText(const Settings& settings, const std::set<std::string>& skip = {}) {
    std::string text;
    std::set<std::string> done = skip;
    for (const SettingsEntry& entry : SettingsTable) {
        if (done.insert(entry.key.section).second) {
            text += "[" + std::string(entry.key.section) + "]\r\n" +
                    KeyLines(settings, entry.key.section);
        }
    }
    return text;
}

} // namespace testtree
