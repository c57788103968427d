#pragma once

// Hooks for the tests of the file replacement; the program never calls them.
namespace file_replace_testing {

// Makes ReplaceFileContent use a named temporary file even where the file system offers unnamed
// ones, as it must where it does not. Off at start.
void UseNamedTemporaryFiles(bool named);

} // namespace file_replace_testing
