#pragma once
// What the adversary's two suites (AdversaryTest.cpp on Linux, AdversaryWinTest.cpp on Windows)
// share: the rules a pair cleans with, the main window's steps of a clean, and how a line the
// walk logs is read. Their trees, mutations and judgements stay apart: each platform's swaps and
// what can be seen after them differ.

#include <optional>
#include <string>
#include <utility>

#include "CleanDirectory.h"
#include "FileUtils.h"
#include "ProjectDir.h"
#include "TickedRules.h"

namespace adversary {

inline const char* const kFilePatterns[] = {"*.obj", "*.tmp", "*.~*"};
inline const char* const kDirNames[] = {"CVS", "__history"};

// Every file's name is unique in a pair's tree and its content names it, so that a file is
// found wherever a mutation or the trash put it.
inline std::string Content(const std::string& rel) {
    return "content of " + rel + "\n";
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
inline bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// TfrmMain::btnCleanClick's steps: the project directory opened, checked as it was opened,
// then walked from there.
inline void CleanAsTheMainWindowDoes(const std::string& dir) {
    OpenedDirectory top(dir);
    if (CheckProjectDir(top) != ProjectDirRefusal::None) {
        return;
    }
    ::CleanDirectory(std::move(top), dir + kPathDelim + "*.*", testtree::TickedRules(kDirNames),
                     testtree::TickedRules(kFilePatterns));
}

// One line of the walk: the path it names, whether that is a directory, and whether the line
// says it went (deleted, or moved to the trash) or that the attempt failed.
struct WalkLine {
    std::string path;
    bool dir = false;
    bool done = false;
};

// The walk's line that the log message `message` is; none when it is no line of the walk.
inline std::optional<WalkLine> ReadWalkLine(const std::string& message) {
    WalkLine line;
    const auto strip = [&](const std::string& head, const std::string& tail) {
        if (!StartsWith(message, head) || !EndsWith(message, tail) ||
            message.size() < head.size() + tail.size()) {
            return false;
        }
        line.path = message.substr(head.size(), message.size() - head.size() - tail.size());
        return true;
    };
    if (strip("File ", " deleted")) {
        line.done = true;
    } else if (strip("Failed to delete file ", "")) {
    } else if (strip("Dir ", " deleted")) {
        line.dir = line.done = true;
    } else if (StartsWith(message, "Failed to delete ") &&
               message.find(" with status ") != std::string::npos) {
        line.path = message.substr(17, message.rfind(" with status ") - 17);
        line.dir = true;
    } else {
        return std::nullopt;
    }
    return line;
}

} // namespace adversary
