#pragma once

#include <cstdint>
#include <string>
#include <variant>

// A key of the INI file: its section and its name.
struct SettingsKey {
    const char* section;
    const char* name;
};

// Everything the program remembers between runs. A fresh record is empty, zero and false; all
// defaults come from Read, which takes them from SettingsTable below.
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

// One key of the INI file: where it lies, the field it keeps, and the value that field takes when
// the key is missing or does not parse. How the value is kept follows from the field's type: an
// Integer (a signed 32-bit number; an unsigned field keeps its bit pattern), a Flag (1 or 0; any
// non-zero number reads as true) or a WholeText (the text as it stands, read whole however long
// it is).
struct SettingsEntry {
    using Field = std::variant<int32_t Settings::*, uint32_t Settings::*, bool Settings::*,
                               std::string Settings::*>;

    SettingsKey key;
    Field field;
    // The number of an Integer (an unsigned one by its bit pattern) or a Flag (1 or 0); a
    // WholeText's default is the empty text, and this is 0.
    int32_t byDefault;
};

// Every key the record keeps, in the order Write stores them (a new section's keys in this
// order, after the sections the file already holds). Names are unique across sections. A new
// setting is a field above and a row here; tests/settings/fresh.ini then changes by its line.
inline constexpr SettingsEntry SettingsTable[] = {
    {{"frmMain", "AppWidth"}, &Settings::AppWidth, 350},
    {{"frmMain", "AppHeight"}, &Settings::AppHeight, 300},
    {{"frmMain", "AppPositionX"}, &Settings::AppPositionX, 30},
    {{"frmMain", "AppPositionY"}, &Settings::AppPositionY, 30},
    {{"frmMain", "Maximized"}, &Settings::Maximized, 0},
    {{"frmMain", "AlwaysOnTop"}, &Settings::AlwaysOnTop, 0},
    {{"Logging", "LogToFile"}, &Settings::LogToFile, 0},
    {{"Logging", "MaxUiLogLines"}, &Settings::MaxUiLogLines, 1000},
    {{"Application", "ProjectDir"}, &Settings::ProjectDir, 0},
    {{"Application", "DirsToDelete"}, &Settings::DirsToDelete, 0},
    {{"Application", "FilesToDelete"}, &Settings::FilesToDelete, 0},
};

// The record with every field at its default from SettingsTable, as Read gives it for a missing
// file on a screen large enough that the window needs no pulling in.
Settings SettingsDefaults();
