// The command line's options: parsed, and answered by the built program before any display.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "FileVersion.h"
#include "ProgramCopy.h"
#include "TempTree.h"

using namespace testtree;

namespace {

// This process's environment without any display, nor a platform chosen.
QProcessEnvironment WithoutADisplay() {
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    return environment;
}

} // namespace

TEST(CommandLine, TheFirstOptionWinsAnUnknownOneIsAFaultAndOtherArgumentsAreIgnored) {
    struct Case {
        std::vector<const char*> args;
        CommandLineRequest request;
        std::string unknown;
    };
    using enum CommandLineRequest;
    const std::vector<Case> cases = {
        {{}, Run, ""},
        {{"/project", "stray", "-"}, Run, ""},
        {{"--help"}, Help, ""},
        {{"-h"}, Help, ""},
        {{"--version"}, Version, ""},
        {{"-v"}, Version, ""},
        {{"stray", "--version", "--help"}, Version, ""},
        {{"--help", "--version", "--bogus"}, Help, ""},
        {{"--bogus"}, UnknownOption, "--bogus"},
        {{"--verison"}, UnknownOption, "--verison"},
        {{"/project", "-x", "--help"}, UnknownOption, "-x"},
        {{"--helpme"}, UnknownOption, "--helpme"},
        {{"--Version"}, UnknownOption, "--Version"},
        {{"-hv"}, UnknownOption, "-hv"},
        {{"--help=1"}, UnknownOption, "--help=1"},
        {{"--", "--help", "--bogus"}, Run, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"quarnel-clean"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* arg : c.args) {
            shown += std::string(arg) + " ";
        }
        SCOPED_TRACE(shown);
        const CommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.request, c.request);
        EXPECT_EQ(parsed.unknownOption, c.unknown);
    }
    EXPECT_EQ(VersionText("0.0.2.0"), "quarnel-clean 0.0.2.0\n");
    EXPECT_EQ(VersionText(""), "quarnel-clean\n");
}

// Each platform's words: the name the program is typed by and where directories go.
TEST(CommandLine, TheTextsSpeakOfThePlatformsNameAndBin) {
    const std::string posix = UsageText(CommandLineWords::Linux);
    const std::string windows = UsageText(CommandLineWords::Windows);
    EXPECT_EQ(posix, UsageText());
    EXPECT_EQ(posix.rfind("Usage: quarnel-clean [", 0), 0u) << posix;
    EXPECT_NE(posix.find("go to the\ntrash."), std::string::npos) << posix;
    EXPECT_EQ(windows.rfind("Usage: quarnel-clean.exe [", 0), 0u) << windows;
    EXPECT_NE(windows.find("go to the\nRecycle Bin."), std::string::npos) << windows;
    EXPECT_EQ(windows.find("trash"), std::string::npos) << windows;
    EXPECT_EQ(VersionText("0.0.2.0", CommandLineWords::Windows), "quarnel-clean.exe 0.0.2.0\n");
    EXPECT_EQ(UnknownOptionText("-x", CommandLineWords::Windows),
              "quarnel-clean.exe: unknown option '-x'\n" + windows);
}

// The program answers the options on standard output with status 0, with no display at all and
// without touching a settings or log file; the version is the one its About window shows.
TEST(CommandLine, TheProgramPrintsUsageAndVersionWithoutADisplay) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    ASSERT_NO_FATAL_FAILURE(CopyProgram(exe));
    auto environment = WithoutADisplay();
    // What the About window reads from the same file.
    const std::string version = GetFileVersionText(exe);
    ASSERT_EQ(version, QC_VERSION);
    for (const auto& [option, expected] :
         {std::pair{"--help", UsageText()}, std::pair{"-h", UsageText()},
          std::pair{"--version", VersionText(version)}, std::pair{"-v", VersionText(version)}}) {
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

// An unknown option is a fault the program names on standard error, with the usage, ending with
// status 2 before any display is opened: with no display at all, and with one that would hang
// the program if it were opened (a Wayland socket that never answers).
TEST(CommandLine, AnUnknownOptionIsNamedWithTheUsageOnStandardErrorAndEndsWithStatusTwo) {
    TempDir tmp;
    const std::string exe = tmp / "quarnel-clean";
    ASSERT_NO_FATAL_FAILURE(CopyProgram(exe));
    auto environment = WithoutADisplay();
    // A display named but not there: opening it would end with status 1 and its own message.
    environment.insert("DISPLAY", ":999999");
    for (const char* option : {"--bogus", "--verison", "-x"}) {
        SCOPED_TRACE(option);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString(exe), {QString::fromLatin1(option), "--help"});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
        EXPECT_EQ(program.readAllStandardError().toStdString(), UnknownOptionText(option));
        EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"quarnel-clean"});
    }
    EXPECT_EQ(UnknownOptionText("--bogus").rfind("quarnel-clean: unknown option '--bogus'\n", 0),
              0u);
}
