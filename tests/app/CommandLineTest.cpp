// The command line's two options: parsed, and answered by the built program before any display.
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "FileVersion.h"
#include "TempTree.h"

using namespace testtree;

TEST(CommandLine, TheFirstOfTheTwoOptionsWinsAndEverythingElseIsIgnored) {
    struct Case {
        std::vector<const char*> args;
        CommandLineRequest request;
    };
    const std::vector<Case> cases = {
        {{}, CommandLineRequest::Run},
        {{"/project", "-x", "--helpme", "-h", "--Version"}, CommandLineRequest::Run},
        {{"--help"}, CommandLineRequest::Help},
        {{"--version"}, CommandLineRequest::Version},
        {{"stray", "--version", "--help"}, CommandLineRequest::Version},
        {{"--help", "--version"}, CommandLineRequest::Help},
        {{"--", "--help"}, CommandLineRequest::Run},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"quarnel-clean"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* arg : c.args) {
            shown += std::string(arg) + " ";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), c.request);
    }
    EXPECT_EQ(VersionText("0.0.2.0"), "quarnel-clean 0.0.2.0\n");
    EXPECT_EQ(VersionText(""), "quarnel-clean\n");
}

// The program answers both options on standard output with status 0, with no display at all and
// without touching a settings or log file; the version is the one its About window shows.
TEST(CommandLine, TheProgramPrintsUsageAndVersionWithoutADisplay) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    touch(exe, readFile(QC_EXE_PATH));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    // What the About window reads from the same file.
    const std::string version = GetFileVersionText(exe);
    ASSERT_EQ(version, QC_VERSION);
    for (const auto& [option, expected] :
         {std::pair{"--help", UsageText()}, std::pair{"--version", VersionText(version)}}) {
        SCOPED_TRACE(option);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString(exe), {"/some/dir", QString::fromLatin1(option)});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), expected);
        EXPECT_EQ(program.readAllStandardError().toStdString(), "");
        EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"quarnel-clean"});
    }
    // A help that cannot be written is no success.
    if (exists("/dev/full")) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile("/dev/full");
        program.start(QString::fromStdString(exe), {"--help"});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 1);
    }
}
