// Landlock does not exist on Windows. Under Wine the whole run, wineserver (which performs the
// deletions) included, is confined from outside by scripts/wine-sandbox.sh; here the set-up keeps
// its other duties.
#include "Confine.h"

#include <cstdlib>
#include <stdexcept>

#include "TempTree.h"

namespace testtree {

bool ConfineChangesTo(const std::vector<std::string>&) {
    return false;
}

void SandboxIn(const std::string& dir) {
    const std::string& root = ProcessRoot();
    if (dir.compare(0, root.size() + 1, root + "\\") != 0) {
        throw std::invalid_argument("SandboxIn: " + dir + " is not beneath " + root);
    }
    _putenv_s("HOME", dir.c_str());
    _putenv_s("XDG_DATA_HOME", (dir + "\\data").c_str());
}

} // namespace testtree
