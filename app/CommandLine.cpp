/*
 * Turns the argument list into a single request and builds the texts that answer it; printing them
 * is left to the caller. The parser returns at the first option that settles the request, so "-v
 * -x" asks for the version and "-x" is never looked at. The text builders take the program's name
 * from one helper, and the error text ends with the usage.
 */
#include "CommandLine.h"

#include <string_view>

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "--help" || argument == "-h") {
            return {CommandLineRequest::Help, {}};
        }
        if (argument == "--version" || argument == "-v") {
            return {CommandLineRequest::Version, {}};
        }
        // The size test comes first so that argument[0] is not read from an empty argument.
        // Options are compared whole, so "-hv" is unknown rather than two short options.
        if (argument.size() > 1 && argument[0] == '-') {
            return {CommandLineRequest::UnknownOption, std::string(argument)};
        }
    }
    return {};
}

namespace {
std::string ProgramName(CommandLineWords words) {
    return words == CommandLineWords::Windows ? "quarnel-clean.exe" : "quarnel-clean";
}
} // namespace

std::string UsageText(CommandLineWords words) {
    const bool windows = words == CommandLineWords::Windows;
    return "Usage: " + ProgramName(words) +
           " [-h | --help | -v | --version]\n"
           "Remove build by-products from a project directory. The program opens its window,\n"
           "where you name the directory and tick the file patterns and directory names that\n"
           "are to go: matching files are deleted for good, matching directories go to the\n" +
           (windows ? "Recycle Bin" : "trash") +
           ". It takes no other options, and ignores arguments that are no options.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "  -v, --version  print the version and exit\n";
}

std::string UnknownOptionText(const std::string& option, CommandLineWords words) {
    return ProgramName(words) + ": unknown option '" + option + "'\n" + UsageText(words);
}

std::string VersionText(const std::string& version, CommandLineWords words) {
    return version.empty() ? ProgramName(words) + "\n" : ProgramName(words) + " " + version + "\n";
}
