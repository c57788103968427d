#pragma once

#include <string>
#include <string_view>

#include "CSingleton.h"

// The process-wide log. A line is the local time "yyyy-mm-dd hh:mm:ss.zzz", two blanks and the
// message; it is appended to the log file (with a newline) when one is set, then handed to the
// receiver (without the newline) when one is installed.
class CLog : public CSingleton<CLog> {
public:
    // The receiver: called with callbackData and the line, which lives in a buffer shared by
    // every Log call and is valid only during the call. It must not call Log itself.
    using Callback = void (*)(void* context, const char* line);

    // Size of the shared buffer every line is built in.
    static constexpr int kBufferSize = 1024;
    // The time stamp and the two blanks after it.
    static constexpr int kPrefixLength = 25;
    // The longest message a line holds (996): the buffer also keeps room for the newline, the
    // terminating zero and one spare byte.
    static constexpr int kMaxMessageLength = kBufferSize - kPrefixLength - 3;

    Callback callback = nullptr;
    void* callbackData = nullptr;

    // Sets the log file; an empty path turns file output off. A non-empty path is opened for
    // appending (and so created, mode 0666 less the umask, when missing) and closed again at once.
    // Returns 0 when the path is empty or the file opened, -1 when it could not be opened; the path
    // stays set either way, and every later line tries it again.
    int SetFile(std::string path);

    // Formats one message (printf rules) and logs it. A message longer than kMaxMessageLength
    // characters is cut there. The file is opened
    // for appending for every line (so a file moved away meanwhile is simply started anew) and
    // the line, newline included, written verbatim with one write, never as a format. A write cut
    // short (a full disk) is taken back, so the file only ever holds whole lines; the line still
    // reaches the receiver.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Logs `message` as it is, as Log("%s", message) would: up to its first zero byte, if any,
    // and cut at kMaxMessageLength. For lines built by the caller, which need no formatting.
    void LogMessage(std::string_view message);

    // As LogMessage, for a message that the caller knows to hold no zero byte (the walk's lines,
    // whose control bytes are escaped): it is not searched for one.
    void LogNulFreeMessage(std::string_view message);

    const std::string& FilePath() const { return filePath; }

private:
    // The line of `length` bytes in the shared buffer, stamp included, to the file and receiver.
    void Deliver(int length);

    std::string filePath;
};
