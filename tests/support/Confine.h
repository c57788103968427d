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
// the first call; the confinement lasts until the process ends, so the tests that follow in the
// same process stay confined too. Where Landlock is missing, the process must already be held
// by a mount namespace in which nothing outside ProcessRoot() is writable (bwrap's, see
// WritableMountOutside); otherwise it throws std::runtime_error, at every call, and the test
// fails before it deletes anything: a deleting test never runs unconfined. Points HOME and
// XDG_DATA_HOME into `dir` at every call, so that the trash is `dir`/data/Trash on the tree's
// own file system. Throws std::invalid_argument for a `dir` outside ProcessRoot().
void SandboxIn(const std::string& dir);

#ifndef _WIN32
// The mount point of a mount that this process could change outside the directory that holds
// `root` ($TMPDIR, where the roots are made), other than the kernel's own file systems and /dev;
// "" when there is none: then the process's mount namespace confines its changes to the test
// trees, as `bwrap --ro-bind / / --dev /dev --proc /proc --bind DIR DIR` with TMPDIR=DIR does.
std::string WritableMountOutside(const std::string& root);

// Whether `path` is `dir` or lies beneath it, by their text alone (nothing is resolved).
bool AtOrBeneath(const std::string& path, const std::string& dir);
#endif

} // namespace testtree
