// The window program's answers to its options typed in cmd.exe with the output redirected, as a
// user or a script captures them: the texts in Windows' words and with CR LF, on the stream that
// was redirected, with the status that cmd.exe hands on. No message box comes up then (one would
// wait for OK and the run would pass its deadline).
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "FileVersion.h"
#include "TempTree.h"
#include "Win32.h"

namespace {

std::wstring ProgramBesideMe() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L'\\') + 1) + L"quarnel-clean.exe";
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

struct Answer {
    DWORD status = 0;
    std::string out, err;
};

// cmd.exe /s /c ""<program>" <option> > "<out>" 2> "<err>"", waited for up to 60 s.
Answer TypedInCmd(const std::string& option) {
    const testtree::TempDir dir;
    const std::string out = dir / "out.txt";
    const std::string err = dir / "err.txt";
    std::wstring command = L"cmd.exe /s /c \"\"" + ProgramBesideMe() + L"\" " + Widen(option) +
                           L" > \"" + Widen(out) + L"\" 2> \"" + Widen(err) + L"\"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process) == 0) {
        ADD_FAILURE() << "cmd.exe did not start: " << GetLastError();
        return {};
    }
    CloseHandle(process.hThread);
    Answer answer;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << option << ": no answer within 60 s (a message box waiting?)";
    }
    GetExitCodeProcess(process.hProcess, &answer.status);
    CloseHandle(process.hProcess);
    answer.out = Read(out);
    answer.err = Read(err);
    return answer;
}

TEST(CommandLineWin, UsageAndVersionGoToTheRedirectedOutputInWindowsWords) {
    const std::string version = GetFileVersionText(Narrow(ProgramBesideMe()));
    ASSERT_FALSE(version.empty());
    for (auto [option, expected] :
         {std::pair{"--help", UsageText(CommandLineWords::Windows)},
          std::pair{"-v", VersionText(version, CommandLineWords::Windows)}}) {
        SCOPED_TRACE(option);
        const Answer answer = TypedInCmd(option);
        EXPECT_EQ(answer.status, 0u);
        EXPECT_EQ(answer.out, WithCrLf(expected));
        EXPECT_EQ(answer.err, "");
    }
    EXPECT_NE(UsageText().find("Recycle Bin"), std::string::npos);
}

TEST(CommandLineWin, AnUnknownOptionGoesToTheRedirectedErrorWithStatusTwo) {
    const Answer answer = TypedInCmd("--bogus");
    EXPECT_EQ(answer.status, 2u);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, WithCrLf(UnknownOptionText("--bogus", CommandLineWords::Windows)));
}

} // namespace
