#pragma once

#include <string>
#include <vector>

namespace testtree {

// Confines the rest of this test process (and what it starts) so that it can remove, rename or
// create file-system entries only beneath `dirs`: a walk that went wrong and climbed out of its
// temporary tree fails with EACCES instead of deleting the machine's files. Reading stays free.
// Uses Landlock; returns false (and confines nothing) where the kernel does not offer it.
bool ConfineChangesTo(const std::vector<std::string>& dirs);

} // namespace testtree
