#pragma once

// The least a clean can do, as the reference the walk is measured against: the same deletions
// written plainly, with the same system calls the walk cannot do without.

#include <string>
#include <vector>

namespace bench {

// Deletes, below the directory `root`, every file whose name ends in one of `suffixes` (the
// text after the star of each "*.ext" pattern). Each directory is opened relative to its
// parent's descriptor without following links and read with getdents64 into one buffer per
// level; a file goes with one unlinkat relative to its directory. With `statFirst`, each
// matching name is fstatat'ed first, as the walk's rule against deleting read-only files needs.
// Returns the number of files deleted; throws when `root` cannot be opened.
long FloorClean(const std::string& root, const std::vector<std::string>& suffixes, bool statFirst);

} // namespace bench
