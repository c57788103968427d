#pragma once

#include <string>
#include <vector>

namespace testtree {

// Confines the rest of this test process (and what it starts) so that it can remove, rename or
// create file-system entries only beneath `dirs`: a walk that went wrong and climbed out of its
// temporary tree fails with EACCES instead of deleting the machine's files. Reading stays free.
// Uses Landlock; returns false (and confines nothing) where the kernel does not offer it.
bool ConfineChangesTo(const std::vector<std::string>& dirs);

// The set-up of every test that deletes or trashes: confines changes to `dir` (saying so on
// stderr where Landlock is missing), and points HOME and XDG_DATA_HOME into it, so that the
// trash is `dir`/data/Trash on the tree's own file system. GLib reads these once per process, so
// call it before the first GLib call; every test runs as a process of its own.
void SandboxIn(const std::string& dir);

} // namespace testtree
