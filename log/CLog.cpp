#include "CLog.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AppendFile.h"
#include "DateTime.h"

namespace {
// Shared by every line: Log is not re-entrant.
char lineBuffer[CLog::kBufferSize];

// "yyyy-mm-dd hh:mm:ss.zzz" and the two blanks after it.
constexpr int kStampLength = 23;
static_assert(CLog::kPrefixLength == kStampLength + 2);
// Everything of the stamp up to the milliseconds.
constexpr int kSecondLength = kStampLength - 3;

// The local time of the last whole second stamped. A clean logs thousands of lines a second, and
// turning the time into local calendar fields is most of what a stamp costs.
long long stampedSecond = LLONG_MIN;
char stampedText[kSecondLength];

// Writes the current local time and two blanks to `out`; returns their length.
int WriteStamp(char* out) {
    using namespace std::chrono;
    const auto sinceEpoch = Now().time_since_epoch();
    const auto second = floor<seconds>(sinceEpoch);
    const int millis = static_cast<int>(duration_cast<milliseconds>(sinceEpoch - second).count());
    if (second.count() != stampedSecond) {
        const std::string text =
            FormatDateTime(TDateTime(duration_cast<TDateTime::duration>(second)));
        std::memcpy(stampedText, text.data(), kSecondLength);
        stampedSecond = second.count();
    }
    std::memcpy(out, stampedText, kSecondLength);
    out[kSecondLength] = static_cast<char>('0' + millis / 100);
    out[kSecondLength + 1] = static_cast<char>('0' + millis / 10 % 10);
    out[kSecondLength + 2] = static_cast<char>('0' + millis % 10);
    out[kStampLength] = ' ';
    out[kStampLength + 1] = ' ';
    return CLog::kPrefixLength;
}

} // namespace

int CLog::SetFile(std::string path) {
    filePath = std::move(path);
    if (filePath.empty()) {
        return 0;
    }
    return OpenForAppendingOnce(filePath) ? 0 : -1;
}

void CLog::Log(const char* format, ...) {
    const int prefix = WriteStamp(lineBuffer);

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
    Deliver(prefix + written);
}

void CLog::LogMessage(std::string_view message) {
    LogNulFreeMessage(message.substr(0, message.find('\0')));
}

void CLog::LogNulFreeMessage(std::string_view message) {
    const int prefix = WriteStamp(lineBuffer);
    const std::size_t written =
        std::min(message.size(), static_cast<std::size_t>(kMaxMessageLength));
    std::memcpy(lineBuffer + prefix, message.data(), written);
    Deliver(prefix + static_cast<int>(written));
}

void CLog::Deliver(int length) {
    lineBuffer[length] = '\n';
    lineBuffer[length + 1] = '\0';

    if (!filePath.empty()) {
        AppendToFile(filePath, lineBuffer, static_cast<size_t>(length) + 1);
    }

    lineBuffer[length] = '\0';
    if (callback != nullptr) {
        callback(callbackData, lineBuffer);
    }
}
