// Landlock does not exist on Windows. Under Wine the whole run, wineserver (which performs the
// deletions) included, is confined from outside by scripts/wine-sandbox.sh; here the set-up only
// checks where the test works.
#include "Confine.h"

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
    // The recycle bin is the system's: under Wine the Linux user's trash, which the run's
    // environment places (XDG_DATA_HOME as a Linux path); nothing here may point it elsewhere.
}

} // namespace testtree
