// Cleans a tree of awkward names through the program's own windows, with every item of both
// lists ticked and "Log to file" on, and prints the log file with each line's time stamp cut
// off and the work directory written as "<work>": the same program gives the same text, so two
// builds can be compared byte for byte (`awkward-names-log > before.txt`, later `> after.txt`,
// then cmp).
//
//   awkward-names-log [--base DIR]
//
// The tree holds names with a newline, a tab, a backslash, '%' and invalid UTF-8, names of 244
// bytes (some of control bytes, so that their lines are shortened), a read-only file, symbolic
// links (to a file, to a directory, a dangling one, one named as a ticked directory), CVS and
// __history directories, a read-only directory, and a chain of directories 30 deep with matching
// files at every level; then a second tree is cleaned with the trash unusable, so that every
// directory request fails. After the file's lines come the log window's, behind "window: ".
//
// It deletes only inside a fresh directory of its own, and confines itself to it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "AppPaths.h"
#include "AppWindows.h"
#include "Application.h"
#include "BenchTree.h"
#include "CLog.h"
#include "FormLog.h"
#include "FormMain.h"

namespace {

void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
        bench::Fail("mkdir " + path);
    }
}

void MakeFile(const std::string& path, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        bench::Fail("create " + path);
    }
    close(fd);
}

void MakeLink(const std::string& target, const std::string& path) {
    if (symlink(target.c_str(), path.c_str()) != 0) {
        bench::Fail("symlink " + path);
    }
}

// Matching and non-matching files, the awkward names among them, in `dir`.
void FillLevel(const std::string& dir) {
    for (const char* name :
         {"a.obj",         "b.tds",           "c.ini",         "d.cfg",
          "e.bak",         "f.log",           "g.cgl",         "h.exe",
          "i.dll",         "j.lib",           "k.local",       "keep.cpp",
          "K.OBJ",         "new\nline.obj",   "tab\there.bak", "back\\slash.exe",
          "100%s%d%n.obj", "bad\xff\xfe.obj", "cut\xc3.tds",   "\xe2\x82\xac.log",
          "noext"}) {
        MakeFile(dir + "/" + name);
    }
}

void BuildSpecialTree(const std::string& root) {
    MakeDir(root);
    FillLevel(root);
    // 244-byte names: plain, of control bytes (escaped to four times their length), and a
    // directory whose name leaves no room for the walk to go deeper.
    MakeFile(root + "/" + std::string(240, 'n') + ".obj");
    MakeFile(root + "/" + std::string(240, '\n') + ".obj");
    MakeFile(root + "/" + std::string(120, '\t') + std::string(120, '\xe2') + ".bak");
    MakeDir(root + "/" + std::string(244, 'D'));
    MakeFile(root + "/" + std::string(244, 'D') + "/inside.obj");
    MakeDir(root + "/" + std::string(200, '\x01'));
    MakeFile(root + "/" + std::string(200, '\x01') + "/" + std::string(40, '\x7f') + ".obj");

    MakeFile(root + "/readonly.obj", 0444);

    // Links: never followed, a matching one deleted itself.
    MakeDir(root + "/outside");
    MakeFile(root + "/outside/target.obj");
    MakeLink("outside/target.obj", root + "/link-to-file.obj");
    MakeLink("outside", root + "/link-to-dir");
    MakeLink("outside", root + "/CVS-link");
    MakeLink("missing", root + "/dangling.bak");
    MakeDir(root + "/linkdir");
    MakeLink("../outside", root + "/linkdir/CVS");

    // Directories that go to the trash, and one that cannot go (its parent is read-only), whose
    // files then fail one by one.
    MakeDir(root + "/CVS");
    FillLevel(root + "/CVS");
    MakeDir(root + "/src");
    MakeDir(root + "/src/__history");
    MakeFile(root + "/src/__history/old.bak");
    MakeDir(root + "/src/cvs");
    FillLevel(root + "/src/cvs");
    MakeDir(root + "/locked");
    MakeDir(root + "/locked/CVS");
    FillLevel(root + "/locked/CVS");
    MakeFile(root + "/locked/x.obj");
    MakeDir(root + "/x.obj");

    // A chain 30 deep, matching files at every level.
    std::string chain = root + "/chain";
    MakeDir(chain);
    for (int depth = 1; depth <= 30; ++depth) {
        chain += "/l" + std::to_string(depth);
        MakeDir(chain);
        MakeFile(chain + "/f" + std::to_string(depth) + ".obj");
        MakeFile(chain + "/f" + std::to_string(depth) + ".txt");
    }

    if (chmod((root + "/locked/CVS").c_str(), 0555) != 0 ||
        chmod((root + "/locked").c_str(), 0555) != 0) {
        bench::Fail("chmod locked");
    }
}

void TickAll(TfrmMain& main) {
    for (const char* name : {"chboxFiles", "chboxDirectories"}) {
        auto* list = main.findChild<QListWidget*>(QString::fromLatin1(name));
        for (int i = 0; i < list->count(); ++i) {
            list->item(i)->setCheckState(Qt::Checked);
        }
    }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

int RunConfined(const std::string& work, char* argv0) {
    setenv("HOME", work.c_str(), 1);
    setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        setenv(var, (work + "/home").c_str(), 1);
    }
    const std::string runtime = work + "/runtime";
    MakeDir(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);

    int qtArgc = 1;
    char* qtArgv[] = {argv0, nullptr};
    Application app(qtArgc, qtArgv);
    MakeDir(work + "/bin");
    const std::string exe = work + "/bin/quarnel-clean";
    const std::string tree = work + "/tree";
    BuildSpecialTree(tree);
    std::string windowLines;
    {
        const AppWindows windows(exe);
        TfrmMain& main = windows.Main();
        main.show();
        QCoreApplication::processEvents();
        TickAll(main);
        main.findChild<QLineEdit*>(QStringLiteral("edProjectDir"))
            ->setText(QString::fromStdString(tree));
        CLog::Instance()->SetFile(LogFilePath(exe));
        main.btnCleanClick();

        // Again with the trash unusable (a file where its directory would be): every directory
        // request then fails, and the directory is walked after its failure line.
        const std::string trash = work + "/data/Trash";
        if (rename(trash.c_str(), (trash + "-used").c_str()) != 0) {
            bench::Fail("rename " + trash);
        }
        MakeFile(trash);
        const std::string second = work + "/second";
        MakeDir(second);
        MakeDir(second + "/CVS");
        FillLevel(second + "/CVS");
        MakeDir(second + "/CVS/__history");
        MakeFile(second + "/CVS/__history/old.bak");
        main.findChild<QLineEdit*>(QStringLiteral("edProjectDir"))
            ->setText(QString::fromStdString(second));
        main.btnCleanClick();
        CLog::Instance()->SetFile({});

        // The log window's lines, as its list shows them.
        frmLog->show();
        frmLog->tmrUpdateTimer();
        const QAbstractItemModel* rows =
            frmLog->findChild<QListView*>(QStringLiteral("ListView"))->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            windowLines += rows->data(rows->index(row, 0)).toString().toLocal8Bit().toStdString();
            windowLines += '\n';
        }
    }
    // Lets the parent remove the work directory.
    chmod((tree + "/locked").c_str(), 0755);
    chmod((tree + "/locked/CVS").c_str(), 0755);

    std::ifstream in(LogFilePath(exe), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string message =
            line.size() > CLog::kPrefixLength ? line.substr(CLog::kPrefixLength) : line;
        const std::string shown = Replaced(message, work, "<work>") + "\n";
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    std::istringstream window(windowLines);
    while (std::getline(window, line)) {
        const std::string shown =
            "window: " + Replaced(line.substr(CLog::kPrefixLength), work, "<work>") + "\n";
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::string base;
        for (int i = 1; i < argc; i += 2) {
            if (std::string(argv[i]) != "--base" || i + 1 >= argc) {
                throw std::runtime_error("usage: awkward-names-log [--base DIR]");
            }
            base = argv[i + 1];
        }
        const std::string work = bench::MakeWorkDir(base, "awkward-names");
        return bench::RunConfinedIn(work, "awkward-names-log",
                                    [&] { return RunConfined(work, argv[0]); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "awkward-names-log: %s\n", e.what());
        return 1;
    }
}
