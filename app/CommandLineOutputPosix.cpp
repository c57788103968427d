/*
 * Writes the text and flushes at once, so that a failed buffered write is also reported.
 */
#include "CommandLineOutput.h"

#include <cstdio>

bool ShowCommandLineText(const std::string& text, CommandLineStream stream, const std::string&) {
    std::FILE* const file = stream == CommandLineStream::Output ? stdout : stderr;
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}
