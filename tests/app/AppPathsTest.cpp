/*
 * Checks which INI and log paths are chosen for an executable path: beside the program, or in a
 * quarnel-clean folder under the XDG directories when the program is installed or its folder is
 * read-only. Each test lays out a temporary tree, sets the environment it depends on, and compares
 * the returned paths; the executables themselves are not created. Environment changes last for the
 * whole process, so a test that expects XDG paths has to set or unset those variables itself.
 */
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "TempTree.h"

using namespace testtree;

TEST(AppPaths, BesideTheExecutableWhenItsDirectoryIsWritable) {
    TempDir tmp;
    mkdirp(tmp / "bin");
    // The dot in the folder name must not be taken for an extension: cutting the path at its last
    // dot would turn my.tools/cleaner into my.ini.
    mkdirp(tmp / "my.tools");
    const std::pair<std::string, std::string> cases[] = {
        {"bin/quarnel-clean", "bin/quarnel-clean"},
        {"bin/quarnel-clean.exe", "bin/quarnel-clean"},
        {"my.tools/cleaner", "my.tools/cleaner"},
    };
    for (const auto& [exe, stem] : cases) {
        EXPECT_EQ(IniFilePath(tmp / exe), tmp / (stem + ".ini")) << exe;
        EXPECT_EQ(LogFilePath(tmp / exe), tmp / (stem + ".log")) << exe;
    }
}

TEST(AppPaths, UnderTheXdgFoldersWhenTheDirectoryIsReadOnly) {
    TempDir tmp;
    mkdirp(tmp / "bin");
    // Mode 0555 stops an ordinary user from writing, but not root, so the fallback is reached only
    // when the tests run without root rights.
    ASSERT_EQ(chmod((tmp / "bin").c_str(), 0555), 0);
    setenv("XDG_CONFIG_HOME", (tmp / "cfg").c_str(), 1);
    setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);

    EXPECT_EQ(IniFilePath(tmp / "bin/quarnel-clean"), tmp / "cfg/quarnel-clean/quarnel-clean.ini");
    EXPECT_EQ(LogFilePath(tmp / "bin/quarnel-clean"),
              tmp / "state/quarnel-clean/quarnel-clean.log");
    struct stat st {};
    // Nothing in the test made these folders, so finding them shows that asking for the paths
    // creates them.
    EXPECT_EQ(stat((tmp / "cfg/quarnel-clean").c_str(), &st), 0);
    EXPECT_EQ(stat((tmp / "state/quarnel-clean").c_str(), &st), 0);
}

TEST(AppPaths, XdgDefaultsUnderHomeWhenUnsetOrRelative) {
    TempDir tmp;
    mkdirp(tmp / "bin");
    ASSERT_EQ(chmod((tmp / "bin").c_str(), 0555), 0);
    setenv("HOME", (tmp / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // A relative value counts as unset, so the log falls back to .local/state under HOME.
    setenv("XDG_STATE_HOME", "relative/state", 1);

    // The file takes the executable's name, qc, while the folder is quarnel-clean whatever the
    // program is called.
    EXPECT_EQ(IniFilePath(tmp / "bin/qc"), tmp / "home/.config/quarnel-clean/qc.ini");
    EXPECT_EQ(LogFilePath(tmp / "bin/qc"), tmp / "home/.local/state/quarnel-clean/qc.log");
    EXPECT_TRUE(exists(tmp / "home/.config/quarnel-clean"));
}

// Where an install puts the program, the XDG folders hold its files even though the directory
// can be written (~/.local/bin for its user, /usr/local/bin or /usr/bin for root); a copy in a
// folder of its own stays portable, bin folder or not.
TEST(AppPaths, AnInstalledProgramUsesTheXdgFoldersEvenInAWritableDirectory) {
    TempDir tmp;
    setenv("XDG_CONFIG_HOME", (tmp / "cfg").c_str(), 1);
    setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
    // The desktop entry marks an install when it lies in share/applications next to the program's
    // bin folder, as .local/share is to .local/bin.
    touch(tmp / ".local/share/applications/quarnel-clean.desktop");
    mkdirp(tmp / ".local/bin");
    mkdirp(tmp / "tools/bin");
    // Here share lies beside the program itself, not beside its folder, so portable/quarnel-clean
    // is not taken as installed.
    touch(tmp / "portable/share/applications/quarnel-clean.desktop");
    mkdirp(tmp / "other/share/applications/quarnel-clean.desktop"); // a folder, not the entry
    mkdirp(tmp / "other/bin");

    const std::string xdgIni = tmp / "cfg/quarnel-clean/quarnel-clean.ini";
    const std::string xdgLog = tmp / "state/quarnel-clean/quarnel-clean.log";
    struct Case {
        std::string exe;
        bool installed;
    };
    for (const Case& c : {
             Case{tmp / ".local/bin/quarnel-clean", true},
             Case{QC_INSTALL_FULL_BINDIR "/quarnel-clean", true},
             Case{tmp / "tools/bin/quarnel-clean", false},
             Case{tmp / "portable/quarnel-clean", false},
             Case{tmp / "other/bin/quarnel-clean", false},
         }) {
        SCOPED_TRACE(c.exe);
        // Appending the suffix gives the portable path because none of these names ends in .exe.
        EXPECT_EQ(IniFilePath(c.exe), c.installed ? xdgIni : c.exe + ".ini");
        EXPECT_EQ(LogFilePath(c.exe), c.installed ? xdgLog : c.exe + ".log");
    }
    // The real install folder must not gain an INI file from the calls above.
    EXPECT_FALSE(exists(QC_INSTALL_FULL_BINDIR "/quarnel-clean.ini"));
}

// A read-only folder that holds the user's INI file beside the program: it is read until the
// XDG file, where the stores go, exists; an installed program never reads beside itself.
TEST(AppPaths, AReadOnlyFolderLendsItsIniFileToTheFirstStart) {
    TempDir tmp;
    setenv("XDG_CONFIG_HOME", (tmp / "cfg").c_str(), 1);
    setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
    touch(tmp / "ro/quarnel-clean.ini", "[Application]\r\nDirsToDelete=3\r\n");
    mkdirp(tmp / "ro-dir-ini/quarnel-clean.ini"); // a folder of that name is no INI file
    mkdirp(tmp / "ro-none");
    touch(tmp / "installed/share/applications/quarnel-clean.desktop");
    touch(tmp / "installed/bin/quarnel-clean.ini");
    mkdirp(tmp / "rw");
    touch(tmp / "rw/quarnel-clean.ini");
    // Permissions are dropped only after the files are in place, as nothing could be added
    // afterwards; rw is left out so that it stays writable.
    for (const char* dir : {"ro", "ro-dir-ini", "ro-none", "installed/bin"}) {
        ASSERT_EQ(chmod((tmp / dir).c_str(), 0555), 0);
    }
    const std::string xdgIni = tmp / "cfg/quarnel-clean/quarnel-clean.ini";
    // Where no INI file can be borrowed, the XDG path is expected although no file exists there
    // yet.
    const std::pair<std::string, std::string> cases[] = {
        {"ro", tmp / "ro/quarnel-clean.ini"},
        {"ro-dir-ini", xdgIni},
        {"ro-none", xdgIni},
        {"installed/bin", xdgIni},
        {"rw", tmp / "rw/quarnel-clean.ini"},
    };
    for (const auto& [dir, read] : cases) {
        EXPECT_EQ(IniReadPath(tmp / (dir + "/quarnel-clean")), read) << dir;
    }
    // This must follow the loop: once the XDG file exists it takes precedence, and the ro case
    // would no longer give the file beside the program.
    touch(xdgIni, "[Application]\r\nDirsToDelete=1\r\n");
    EXPECT_EQ(IniReadPath(tmp / "ro/quarnel-clean"), xdgIni);
}
