#include "CLog.h"

#include <cstdarg>
#include <cstdio>

#include "DateTime.h"

namespace {
// Shared by every line: Log is not re-entrant.
char lineBuffer[CLog::kBufferSize];
} // namespace

int CLog::SetFile(std::string path) {
    filePath = std::move(path);
    if (filePath.empty()) {
        return 0;
    }
    FILE* file = std::fopen(filePath.c_str(), "a+");
    if (file == nullptr) {
        return -1;
    }
    std::fclose(file);
    return 0;
}

void CLog::Log(const char* format, ...) {
    const std::string stamp = FormatDateTime(Now());
    int prefix = std::snprintf(lineBuffer, kBufferSize, "%s  ", stamp.c_str());
    if (prefix < 0) {
        prefix = 0;
    }

    // Room for the message and its terminating zero; the newline and one spare byte follow.
    const int space = kBufferSize - prefix - 2;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(lineBuffer + prefix, static_cast<size_t>(space), format, args);
    va_end(args);
    if (written < 0) {
        written = 0;
    }
    if (written > space - 1) {
        written = space - 1;
    }
    const int length = prefix + written;
    lineBuffer[length] = '\n';
    lineBuffer[length + 1] = '\0';

    if (!filePath.empty()) {
        if (FILE* file = std::fopen(filePath.c_str(), "a+")) {
            std::fputs(lineBuffer, file);
            std::fclose(file);
        }
    }

    lineBuffer[length] = '\0';
    if (callback != nullptr) {
        callback(callbackData, lineBuffer);
    }
}
