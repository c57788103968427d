#pragma once

#include <string>

// What the command line asks of the program, which opens its window and takes no arguments of
// its own: only the two conventional options are understood, and any other option is an error.
enum class CommandLineRequest { Run, Help, Version, UnknownOption };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::Run;
    // For UnknownOption: the argument that is no option of the program, as given.
    std::string unknownOption;
};

// The first of "--help" or "-h", "--version" or "-v", and an unknown option (any other argument
// that starts with "-" and is not "-" alone) among argv[1] to argv[argc - 1], up to a "--" that
// ends the options; Run when there is none. Arguments that are no options are ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Whose words the texts below use: the program's name as it is typed and where matching
// directories go ("quarnel-clean", the trash; "quarnel-clean.exe", the Recycle Bin). By default
// the platform's the program is built for.
enum class CommandLineWords { Linux, Windows };
#ifdef _WIN32
inline constexpr CommandLineWords kThisPlatformsWords = CommandLineWords::Windows;
#else
inline constexpr CommandLineWords kThisPlatformsWords = CommandLineWords::Linux;
#endif

// The text that --help prints, ending in a newline.
std::string UsageText(CommandLineWords words = kThisPlatformsWords);

// What the program prints on standard error for the unknown option `option`: the fault in one
// line, then the usage.
std::string UnknownOptionText(const std::string& option,
                              CommandLineWords words = kThisPlatformsWords);

// The line that --version prints: the program's name and `version` (the file version that the
// About window shows, "0.0.2.0"), ending in a newline; the name alone when `version` is empty.
std::string VersionText(const std::string& version, CommandLineWords words = kThisPlatformsWords);
