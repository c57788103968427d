#pragma once

// The rule of IniReadPath (AppPaths.h), one for both platforms, over what the platform answers
// (core, no Qt).

// What the platform answers for the executable at hand.
struct IniReadFacts {
    // IniFilePath names the file beside the executable: stores go there, so it is read there.
    bool storedIsBesideExe = false;
    // The executable lies where an install puts the program (Linux: the configured or a
    // detected bin directory; Windows: under Program Files).
    bool installed = false;
    // An entry of any kind (a link, a folder, a file) has the stored file's name.
    bool storedExists = false;
    // A regular file (no folder, link, device or reparse point) lies beside the executable
    // under the settings file's name.
    bool besideIsRegularFile = false;
};

enum class IniToRead {
    Stored,    // IniFilePath(exeName)
    BesideExe, // the executable's name with the extension ".ini"
};

// The file beside the executable is read only where stores go elsewhere, the program is not
// installed, nothing has been stored yet and that file is a regular one: a read-only folder of
// the user's, whose settings carry over to the first start. Everything else reads the stored
// file.
IniToRead ChooseIniToRead(const IniReadFacts& facts);
