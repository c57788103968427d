#include "CommandLine.h"

#include <string_view>

CommandLineRequest ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "--help") {
            return CommandLineRequest::Help;
        }
        if (argument == "--version") {
            return CommandLineRequest::Version;
        }
    }
    return CommandLineRequest::Run;
}

std::string UsageText() {
    return "Usage: quarnel-clean [--help | --version]\n"
           "Remove build by-products from a project directory. The program opens its window,\n"
           "where you name the directory and tick the file patterns and directory names that\n"
           "are to go: matching files are deleted for good, matching directories go to the\n"
           "trash. It takes no other arguments and ignores them.\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n";
}

std::string VersionText(const std::string& version) {
    return version.empty() ? "quarnel-clean\n" : "quarnel-clean " + version + "\n";
}
