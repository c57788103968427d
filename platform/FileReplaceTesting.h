#pragma once

// Hooks for the tests of the file replacement; the program never calls them.
namespace file_replace_testing {

// Makes ReplaceFileContent use a named temporary file even where the file system offers unnamed
// ones, as it must where it does not. Off at start.
void UseNamedTemporaryFiles(bool named);

// What the replacements of this process made durable since the last ResetCounts() (or the
// start): nothing else can see a flush. `flushes`: temporary files flushed to disk before they
// took their target's place. `writeThroughMoves`: moves over the target that were themselves
// made durable (POSIX: the directory flushed after the rename; Windows: a move written through).
struct Counts {
    int flushes = 0;
    int writeThroughMoves = 0;
};
Counts Counted();
void ResetCounts();

} // namespace file_replace_testing
