#pragma once

#include <string>
#include <vector>

namespace testtree {

// Confines the rest of this test process (and what it starts) so that it can remove, rename or
// create file-system entries only beneath `dirs`: a walk that went wrong and climbed out of its
// temporary tree fails with EACCES instead of deleting the machine's files. Reading stays free.
// Uses Landlock; returns false (and confines nothing) where the kernel does not offer it.
bool ConfineChangesTo(const std::vector<std::string>& dirs);

// The set-up of every test that deletes or trashes; `dir` is a TempDir or lies beneath one.
// Confines changes to ProcessRoot(), which holds `dir` and the other TempDirs of the process, at
// the first call (saying so on stderr where Landlock is missing); the confinement lasts until
// the process ends, so the tests that follow in the same process stay confined too. Points HOME
// and XDG_DATA_HOME into `dir` at every call, so that the trash is `dir`/data/Trash on the
// tree's own file system. Throws std::invalid_argument for a `dir` outside ProcessRoot().
void SandboxIn(const std::string& dir);

} // namespace testtree
