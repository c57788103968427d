#pragma once

#include <string>

// What the command line asks of the program, which opens its window and takes no arguments of
// its own: only the two conventional options are understood, every other argument is ignored.
enum class CommandLineRequest { Run, Help, Version };

// The first of "--help" and "--version" among argv[1] to argv[argc - 1], up to a "--" that ends
// the options; Run when there is neither.
CommandLineRequest ParseCommandLine(int argc, const char* const* argv);

// The text that --help prints, ending in a newline.
std::string UsageText();

// The line that --version prints: the program's name and `version` (the file version that the
// About window shows, "0.0.2.0"), ending in a newline; the name alone when `version` is empty.
std::string VersionText(const std::string& version);
