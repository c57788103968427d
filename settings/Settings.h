#pragma once

#include <cstdint>
#include <string>

// A key of the INI file: its section and its name.
struct SettingsKey {
    const char* section;
    const char* name;
};

// The keys the record keeps, one for each field, named after it.
namespace SettingsKeys {
inline constexpr SettingsKey AppWidth{"frmMain", "AppWidth"};
inline constexpr SettingsKey AppHeight{"frmMain", "AppHeight"};
inline constexpr SettingsKey AppPositionX{"frmMain", "AppPositionX"};
inline constexpr SettingsKey AppPositionY{"frmMain", "AppPositionY"};
inline constexpr SettingsKey Maximized{"frmMain", "Maximized"};
inline constexpr SettingsKey AlwaysOnTop{"frmMain", "AlwaysOnTop"};
inline constexpr SettingsKey LogToFile{"Logging", "LogToFile"};
inline constexpr SettingsKey MaxUiLogLines{"Logging", "MaxUiLogLines"};
inline constexpr SettingsKey ProjectDir{"Application", "ProjectDir"};
inline constexpr SettingsKey DirsToDelete{"Application", "DirsToDelete"};
inline constexpr SettingsKey FilesToDelete{"Application", "FilesToDelete"};

// Every key, in the order Write stores them and Read takes them.
inline constexpr SettingsKey All[] = {
    AppWidth,  AppHeight,     AppPositionX, AppPositionY, Maximized,     AlwaysOnTop,
    LogToFile, MaxUiLogLines, ProjectDir,   DirsToDelete, FilesToDelete,
};
} // namespace SettingsKeys

// Everything the program remembers between runs. A fresh record is empty, zero and false; all
// defaults come from Read.
struct Settings {
    std::string ProjectDir;
    uint32_t DirsToDelete = 0;
    uint32_t FilesToDelete = 0;
    int32_t AppPositionX = 0;
    int32_t AppPositionY = 0;
    int32_t AppHeight = 0;
    int32_t AppWidth = 0;
    bool Maximized = false;
    bool AlwaysOnTop = false;
    bool LogToFile = false;
    uint32_t MaxUiLogLines = 0;

    // Loads every field from the INI file at `path`, with the defaults for what is missing or
    // does not parse, and pulls the window placement onto the primary screen. ProjectDir is read
    // whole, however long it is: a path cut short could name another directory, which a clean
    // would then walk. Returns false only when an error ended the reading part-way; fields read
    // before it keep their values.
    bool Read(std::string path);

    // Stores every field, as it stands, in the INI file at `path`, creating it when missing and
    // keeping whatever else it holds, all in one replacement of the file. A value that the file
    // cannot hold (a line break in ProjectDir) fails at its own key only: every other key is
    // stored all the same. Returns false when any store failed, and then, where `failure` is
    // given, sets it to why, naming the file (one line for each failure). Where the file cannot
    // be written, it keeps its former content.
    bool Write(std::string path, std::string* failure = nullptr);

    bool operator==(const Settings&) const = default;
};
