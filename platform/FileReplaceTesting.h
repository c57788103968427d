#pragma once

#include <functional>

// Hooks for the tests of the file replacement; the program never sets them.
namespace file_replace_testing {

// Makes ReplaceFileContent use a named temporary file even where the file system offers unnamed
// ones, as it must where it does not. Off at start.
void UseNamedTemporaryFiles(bool named);

// The calls that make a replacement durable. Nothing but the calls themselves can show a flush,
// so the replacement asks the watch below before each of them. POSIX: the temporary file
// flushed, renamed over the target, the directory flushed; Windows: the file flushed, then moved
// over the target written through (or, were the flag lost, a plain move).
enum class Step { FlushFile, Rename, FlushDirectory, RenameWrittenThrough };

// Sees each step just before the replacement takes it, from whatever thread: 0 lets the step go
// on; any other answer is taken for the call's error (an errno value on POSIX, a Win32 error code
// on Windows) and the call is not made. An empty watch, the start, lets every step go on.
using StepWatch = std::function<int(Step)>;
void WatchSteps(StepWatch watch);

// For the replacement itself: the watch's answer for `step`, 0 without a watch.
int AnswerStep(Step step);

} // namespace file_replace_testing
