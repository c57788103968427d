#include "Confine.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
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

namespace {

// A field of /proc/self/mountinfo with its escapes (\040 for a blank, say) undone.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            text.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

} // namespace

bool AtOrBeneath(const std::string& path, const std::string& dir) {
    return path == dir || path.compare(0, dir.size() + 1, dir + "/") == 0;
}

std::string WritableMountOutside(const std::string& root) {
    // The roots are made in $TMPDIR: bound alone, writable, it holds nothing but test trees.
    const std::string tmpdir = root.substr(0, root.rfind('/'));
    // The kernel's own file systems, whose entries no walk deletes, and what bwrap's --dev makes.
    const std::set<std::string> kernelOwn = {
        "proc",    "sysfs",  "devpts", "mqueue",   "cgroup",  "cgroup2",   "securityfs", "debugfs",
        "tracefs", "pstore", "bpf",    "configfs", "fusectl", "hugetlbfs", "binfmt_misc"};
    std::ifstream mounts("/proc/self/mountinfo");
    if (!mounts) {
        return "/proc/self/mountinfo (unreadable)";
    }
    std::string line;
    while (std::getline(mounts, line)) {
        // id parent major:minor root mount-point options [optional fields] - type source ...
        std::istringstream fields(line);
        std::string id, parent, device, mountRoot, point, options, field;
        fields >> id >> parent >> device >> mountRoot >> point >> options;
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        point = Unescaped(point);
        const bool writable = options == "rw" || options.starts_with("rw,");
        if (writable && !kernelOwn.count(type) && !AtOrBeneath(point, "/dev") &&
            !AtOrBeneath(point, tmpdir)) {
            return point;
        }
    }
    return "";
}

void SandboxIn(const std::string& dir) {
    const std::string& root = ProcessRoot();
    if (dir.compare(0, root.size() + 1, root + "/") != 0) {
        throw std::invalid_argument("SandboxIn: " + dir + " is not beneath " + root);
    }
    // Landlock can only narrow, never widen: one rule over the root serves every later test.
    // Without it, a mount namespace whose every mount but the root's is read-only (as `bwrap
    // --ro-bind / / --dev /dev --proc /proc --bind ROOT ROOT` makes) confines as well; with
    // neither, the test must not go on: an exception fails it before it deletes anything.
    // The mount found writable where Landlock is missing; "" when the process is confined.
    static const std::string writable = [&root] {
        if (ConfineChangesTo({root})) {
            return std::string();
        }
        std::string outside = WritableMountOutside(root);
        if (outside.empty()) {
            std::cerr << "note: Landlock unavailable; confined by a read-only mount namespace\n";
        }
        return outside;
    }();
    if (!writable.empty()) {
        throw std::runtime_error(
            "Landlock unavailable and " + writable +
            " writable: a test that deletes does not run unconfined. Run it under bwrap "
            "--ro-bind / / --dev /dev --proc /proc --bind DIR DIR with TMPDIR=DIR");
    }
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
}

} // namespace testtree
