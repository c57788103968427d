#include "Confine.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "TempTree.h"

namespace testtree {

bool ConfineChangesTo(const std::vector<std::string>& dirs) {
    const long abi =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        return false;
    }
    uint64_t changes = LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                       LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                       LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                       LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                       LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) {
        changes |= LANDLOCK_ACCESS_FS_REFER; // renames, as a move to the trash is
    }
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = changes;
    const int rulesetFd =
        static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rulesetFd < 0) {
        return false;
    }
    bool ok = true;
    for (const std::string& dir : dirs) {
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = changes;
        beneath.parent_fd = open(dir.c_str(), O_PATH | O_CLOEXEC);
        if (beneath.parent_fd < 0) {
            ok = false;
            continue;
        }
        if (syscall(SYS_landlock_add_rule, rulesetFd, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) !=
            0) {
            ok = false;
        }
        close(beneath.parent_fd);
    }
    ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_landlock_restrict_self, rulesetFd, 0) == 0;
    close(rulesetFd);
    return ok;
}

void SandboxIn(const std::string& dir) {
    const std::string& root = ProcessRoot();
    if (dir.compare(0, root.size() + 1, root + "/") != 0) {
        throw std::invalid_argument("SandboxIn: " + dir + " is not beneath " + root);
    }
    // Landlock can only narrow, never widen: one rule over the root serves every later test.
    [[maybe_unused]] static const bool confined = [&root] {
        const bool ok = ConfineChangesTo({root});
        if (!ok) {
            std::cerr << "note: Landlock unavailable, these tests run unconfined\n";
        }
        return ok;
    }();
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
}

} // namespace testtree
