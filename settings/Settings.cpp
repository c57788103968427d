#include "Settings.h"

#include <algorithm>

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

int32_t readInteger(const TIniFile& ini, const SettingsKey& key, int32_t def) {
    return ini.ReadInteger(key.section, key.name, def);
}

bool readBool(const TIniFile& ini, const SettingsKey& key) {
    return ini.ReadBool(key.section, key.name, false);
}

void writeInteger(TIniFile& ini, const SettingsKey& key, int32_t value) {
    ini.WriteInteger(key.section, key.name, value);
}

void writeBool(TIniFile& ini, const SettingsKey& key, bool value) {
    ini.WriteBool(key.section, key.name, value);
}

} // namespace

bool Settings::Read(std::string path) {
    try {
        const TIniFile ini(std::move(path));
        const ScreenSize screen = GetScreenSize();
        const int64_t sx = screen.width;
        const int64_t sy = screen.height;

        AppWidth = readInteger(ini, SettingsKeys::AppWidth, 350);
        AppHeight = readInteger(ini, SettingsKeys::AppHeight, 300);
        AppWidth = fitSize(AppWidth, kMinWidth, sx);
        AppHeight = fitSize(AppHeight, kMinHeight, sy);

        AppPositionX = readInteger(ini, SettingsKeys::AppPositionX, 30);
        AppPositionY = readInteger(ini, SettingsKeys::AppPositionY, 30);
        AppPositionX = fitEdge(AppPositionX, AppWidth, sx);
        AppPositionY = fitEdge(AppPositionY, AppHeight, sy);

        Maximized = readBool(ini, SettingsKeys::Maximized);
        AlwaysOnTop = readBool(ini, SettingsKeys::AlwaysOnTop);

        LogToFile = readBool(ini, SettingsKeys::LogToFile);
        MaxUiLogLines = static_cast<uint32_t>(readInteger(ini, SettingsKeys::MaxUiLogLines, 1000));

        ProjectDir = ini.ReadWholeString(SettingsKeys::ProjectDir.section,
                                         SettingsKeys::ProjectDir.name, "");
        DirsToDelete = static_cast<uint32_t>(readInteger(ini, SettingsKeys::DirsToDelete, 0));
        FilesToDelete = static_cast<uint32_t>(readInteger(ini, SettingsKeys::FilesToDelete, 0));
        return true;
    } catch (...) {
        return false;
    }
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
        store([&] { writeInteger(ini, SettingsKeys::AppWidth, AppWidth); });
        store([&] { writeInteger(ini, SettingsKeys::AppHeight, AppHeight); });
        store([&] { writeInteger(ini, SettingsKeys::AppPositionX, AppPositionX); });
        store([&] { writeInteger(ini, SettingsKeys::AppPositionY, AppPositionY); });
        store([&] { writeBool(ini, SettingsKeys::Maximized, Maximized); });
        store([&] { writeBool(ini, SettingsKeys::AlwaysOnTop, AlwaysOnTop); });

        // The unsigned fields go through the signed form and keep their bit pattern.
        store([&] { writeBool(ini, SettingsKeys::LogToFile, LogToFile); });
        store([&] {
            writeInteger(ini, SettingsKeys::MaxUiLogLines, static_cast<int32_t>(MaxUiLogLines));
        });

        store([&] {
            ini.WriteString(SettingsKeys::ProjectDir.section, SettingsKeys::ProjectDir.name,
                            ProjectDir);
        });
        store([&] {
            writeInteger(ini, SettingsKeys::DirsToDelete, static_cast<int32_t>(DirsToDelete));
        });
        store([&] {
            writeInteger(ini, SettingsKeys::FilesToDelete, static_cast<int32_t>(FilesToDelete));
        });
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
