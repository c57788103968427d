#pragma once

#include <string>

// Where the answer to a command-line option goes: the usage and the version are output, an
// unknown option's text is an error.
enum class CommandLineStream { Output, Error };

// Shows `text` (lines that end in "\n") where the user who typed the command sees it, before any
// window of the program's; whether all of it got there.
// - Linux: standard output or standard error.
// - Windows: the program is a window program, which the system gives no console. The standard
//   handle when the parent handed one over (a file or a pipe, as a redirection in cmd.exe makes
//   it, lines then ending in CR LF; or a console); else the console of the parent process, when
//   it has one (cmd.exe's, attached to); else a message box titled `title` (an error box for
//   Error) that waits for OK.
bool ShowCommandLineText(const std::string& text, CommandLineStream stream,
                         const std::string& title);
