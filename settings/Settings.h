#pragma once

#include <cstdint>
#include <string>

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
    // does not parse, and pulls the window placement onto the primary screen. Returns false
    // only when an error ended the reading part-way; fields read before it keep their values.
    bool Read(std::string path);

    // Stores every field, as it stands, in the INI file at `path`, creating it when missing and
    // keeping whatever else it holds. Returns false when a store failed; keys stored before it
    // stay stored and no later key is tried.
    bool Write(std::string path);

    bool operator==(const Settings&) const = default;
};
