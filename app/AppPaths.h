#pragma once

#include <string>

// Where the program keeps its INI and log files. Beside the executable, named like it with the
// extension replaced, whenever the executable's directory can be written and is not where an
// install puts the program (the portable use: a copy in a folder of its own). Otherwise (an
// installed program, or one in a directory it cannot write) the same file names under
// $XDG_CONFIG_HOME/quarnel-clean/ for the INI file and $XDG_STATE_HOME/quarnel-clean/ for the log
// file, with the XDG defaults ~/.config and ~/.local/state when those are unset or not absolute;
// that folder is created when missing. A directory counts as not writable when access() says so
// or when it grants write permission to nobody, so that the rule holds for root too. An install
// puts the program into the bin directory of the prefix that the build was configured for, or
// into a bin directory whose prefix also holds share/applications/org.example.quarnel.clean.desktop
// (what `cmake --install --prefix P` and the package leave) or the entry's earlier name,
// share/applications/quarnel-clean.desktop.
// On Windows: beside the executable unless its directory lies under Program Files (the known
// folders FOLDERID_ProgramFiles and FOLDERID_ProgramFilesX86) or no file can be made there (a
// probe file, gone when closed, is how Windows answers); otherwise under
// %LOCALAPPDATA%\quarnel-clean\ (FOLDERID_LocalAppData), created when missing.
// Both paths are derived anew on every call from `exeName`, the executable's full path.
std::string IniFilePath(const std::string& exeName);
std::string LogFilePath(const std::string& exeName);

// The INI file that the program reads at start: IniFilePath(exeName), except where that is the
// XDG file and there is none yet while a regular file lies beside the executable, named like it,
// in a directory that is not where an install puts the program (a read-only folder of the
// user's). That file is the user's own, so it is read, and the stores then go to the XDG file,
// which the next start reads. On Windows likewise, "where an install puts the program" being
// Program Files.
std::string IniReadPath(const std::string& exeName);

// The full path of the running executable (symbolic links resolved; on Windows
// GetModuleFileNameW, long paths included), or "" when unknown.
std::string ExeName();
