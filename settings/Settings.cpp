#include "Settings.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "IniFile.h"
#include "Screen.h"

namespace {

constexpr int32_t kMinWidth = 250;
constexpr int32_t kMinHeight = 200;
// How far the window may stand out beyond the screen's edge.
constexpr int64_t kOversize = 20;

// A size outside [minimum, screen + kOversize] becomes the minimum.
int32_t fitSize(int32_t size, int32_t minimum, int64_t screen) {
    return (size < minimum || size > screen + kOversize) ? minimum : size;
}

// A negative edge becomes 0; then an edge whose far side lies beyond the screen is pulled back
// to end at it, which leaves a window larger than the screen standing out before its start.
int32_t fitEdge(int32_t edge, int32_t size, int64_t screen) {
    if (edge < 0) {
        edge = 0;
    }
    if (int64_t{edge} + size > screen) {
        const int64_t pulled = screen - size;
        edge = static_cast<int32_t>(std::clamp<int64_t>(pulled, INT32_MIN, INT32_MAX));
    }
    return edge;
}

// Visits the field that `entry` keeps in `settings`, as a reference of its own type.
template <class Record, class Visitor>
void withField(Record& settings, const SettingsEntry& entry, Visitor&& visit) {
    std::visit([&](auto member) { visit(settings.*member); }, entry.field);
}

// Reads the value of `entry` into its field, with its default for what is missing or does not
// parse.
void readEntry(const TIniFile& ini, const SettingsEntry& entry, Settings& settings) {
    const char* section = entry.key.section;
    const char* name = entry.key.name;
    withField(settings, entry, [&](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::string>) {
            field = ini.ReadWholeString(section, name, "");
        } else if constexpr (std::is_same_v<T, bool>) {
            field = ini.ReadBool(section, name, entry.byDefault != 0);
        } else {
            field = static_cast<T>(ini.ReadInteger(section, name, entry.byDefault));
        }
    });
}

// Stores the field of `entry` as it stands; the unsigned ones go through the signed form and keep
// their bit pattern.
void writeEntry(TIniFile& ini, const SettingsEntry& entry, const Settings& settings) {
    const char* section = entry.key.section;
    const char* name = entry.key.name;
    withField(settings, entry, [&](const auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::string>) {
            ini.WriteString(section, name, field);
        } else if constexpr (std::is_same_v<T, bool>) {
            ini.WriteBool(section, name, field);
        } else {
            ini.WriteInteger(section, name, static_cast<int32_t>(field));
        }
    });
}

} // namespace

Settings SettingsDefaults() {
    Settings settings;
    for (const SettingsEntry& entry : SettingsTable) {
        withField(settings, entry, [&](auto& field) {
            using T = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<T, std::string>) {
                field.clear();
            } else {
                field = static_cast<T>(entry.byDefault);
            }
        });
    }
    return settings;
}

bool Settings::Read(std::string path) {
    bool complete = true;
    std::optional<ScreenSize> screen;
    try {
        const TIniFile ini(std::move(path));
        // Asked before the first value: the placement below is fitted to this screen.
        screen = GetScreenSize();
        for (const SettingsEntry& entry : SettingsTable) {
            readEntry(ini, entry, *this);
        }
    } catch (...) {
        complete = false;
    }
    // Whatever was read, the window lies on the screen.
    if (screen) {
        AppWidth = fitSize(AppWidth, kMinWidth, screen->width);
        AppHeight = fitSize(AppHeight, kMinHeight, screen->height);
        AppPositionX = fitEdge(AppPositionX, AppWidth, screen->width);
        AppPositionY = fitEdge(AppPositionY, AppHeight, screen->height);
    }
    return complete;
}

bool Settings::Write(std::string path, std::string* failure) {
    std::string failures;
    auto note = [&failures](const char* what) {
        failures += failures.empty() ? what : std::string("\n") + what;
    };
    // A store that cannot be made fails at its own key; the others go on.
    auto store = [&note](auto&& makeStore) {
        try {
            makeStore();
        } catch (const IniFileError& e) {
            note(e.what());
        }
    };
    try {
        // The stores are buffered and go into the file together, at UpdateFile.
        TIniFile ini(std::move(path));
        for (const SettingsEntry& entry : SettingsTable) {
            store([&] { writeEntry(ini, entry, *this); });
        }
        store([&] { ini.UpdateFile(); });
    } catch (const std::exception& e) {
        note(e.what());
    } catch (...) {
        note("unknown error");
    }
    if (failure != nullptr) {
        *failure = failures;
    }
    return failures.empty();
}
