// Times the settings record's two operations on a big INI file, as the program's start (Read) and
// close (Write) meet it: for each kind of file it writes a fresh file of the given size, then runs
// Settings::Read and Settings::Write, each in a child process of its own, and prints the wall time
// and the child's peak resident memory, also as a multiple of the file's size.
//
//   ini-bench [--mb N] [--dir DIR]
//
// N is the file size in MB (50 by default); the files go to a fresh directory under DIR ($TMPDIR
// or /tmp by default), removed afterwards.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Screen.h"
#include "Settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes about `bytes` of `kind` to `path`: blank lines ending in LF or in CR LF, ordinary
// sections of ten keys each with the program's own three sections among them, halfway through,
// or one section, the program's own, of ever more keys.
void MakeFile(const std::string& path, const std::string& kind, std::size_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string chunk;
    std::size_t written = 0;
    bool ownDone = false;
    for (unsigned section = 0; written < bytes; ++section) {
        chunk.clear();
        if (kind == "blank-lf") {
            chunk.assign(64 * 1024, '\n');
        } else if (kind == "blank-crlf") {
            for (int i = 0; i < 32 * 1024; ++i) {
                chunk += "\r\n";
            }
        } else if (kind == "one-section") {
            if (section == 0) {
                chunk = "[frmMain]\r\n";
            }
            for (int key = 0; key < 1000; ++key) {
                chunk += "Key" + std::to_string(section * 1000 + key) + "=value\r\n";
            }
        } else {
            if (!ownDone && written >= bytes / 2) {
                chunk = "[frmMain]\r\nAppWidth=400\r\nAppHeight=300\r\nAppPositionX=30\r\n"
                        "AppPositionY=40\r\nMaximized=0\r\nAlwaysOnTop=0\r\n[Logging]\r\n"
                        "LogToFile=0\r\nMaxUiLogLines=1000\r\n[Application]\r\n"
                        "ProjectDir=/home/user/project\r\nDirsToDelete=3\r\nFilesToDelete=7\r\n";
                ownDone = true;
            }
            chunk += "[Section" + std::to_string(section) + "]\r\n";
            for (int key = 0; key < 10; ++key) {
                chunk += "Key" + std::to_string(key) + "=value " + std::to_string(section) + "\r\n";
            }
        }
        const std::size_t n = std::min(chunk.size(), bytes - written);
        std::fwrite(chunk.data(), 1, n, f);
        written += n;
    }
    std::fclose(f);
}

struct Measure {
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs `op` in a child process: its wall time, its peak resident memory, and whether it returned
// true.
Measure InChild(const std::function<bool()>& op) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        _exit(op() ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mb = 50;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) {
            mb = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            base = argv[i + 1];
        }
    }
    std::string dir = base + "/qc-ini-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror(dir.c_str());
        return 1;
    }
    SetScreenSizeSource([] { return ScreenSize{1920, 1080}; });

    const std::string path = dir + "/quarnel-clean.ini";
    std::printf("%-12s %8s %10s %10s %8s %10s %10s %8s\n", "file", "MB", "read s", "read MB",
                "x size", "write s", "write MB", "x size");
    int failures = 0;
    for (const std::string kind : {"blank-lf", "blank-crlf", "sections", "one-section"}) {
        MakeFile(path, kind, mb * 1024 * 1024);
        const Measure read = InChild([&] {
            Settings s;
            return s.Read(path);
        });
        const Measure write = InChild([&] {
            Settings s;
            s.AppWidth = 640;
            s.AppHeight = 480;
            s.MaxUiLogLines = 1000;
            s.ProjectDir = "/home/user/other project";
            return s.Write(path);
        });
        const double size = static_cast<double>(mb);
        std::printf("%-12s %8zu %10.2f %10.1f %8.2f %10.2f %10.1f %8.2f%s\n", kind.c_str(), mb,
                    read.seconds, read.peakMb, read.peakMb / size, write.seconds, write.peakMb,
                    write.peakMb / size, read.ok && write.ok ? "" : "  FAILED");
        failures += read.ok && write.ok ? 0 : 1;
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());
    return failures == 0 ? 0 : 1;
}
