// The window program's answers to its options typed in cmd.exe with the output redirected, as a
// user or a script captures them: the texts in Windows' words and with CR LF, on the stream that
// was redirected, with the status that cmd.exe hands on. No message box comes up then (one would
// wait for OK and the run would pass its deadline).
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "ChildExit.h"
#include "CommandLine.h"
#include "FileVersion.h"
#include "ProgramWin.h"
#include "TempTree.h"
#include "Win32.h"
#include "WinTree.h"

namespace {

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
    std::wstring command = L"cmd.exe /s /c \"\"" + winprogram::BuiltProgram().wstring() + L"\" " +
                           Widen(option) + L" > \"" + Widen(out) + L"\" 2> \"" + Widen(err) +
                           L"\"\"";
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
    if (!testtree::EndedWithin(process.hProcess, std::chrono::seconds(60), answer.status)) {
        ADD_FAILURE() << option << ": no answer within 60 s (a message box waiting?)";
    }
    CloseHandle(process.hProcess);
    answer.out = wintree::ReadAll(out);
    answer.err = wintree::ReadAll(err);
    return answer;
}

TEST(CommandLineWin, UsageAndVersionGoToTheRedirectedOutputInWindowsWords) {
    const std::string version = GetFileVersionText(wintree::U8(winprogram::BuiltProgram()));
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

// Typed in a console without a redirection: the program, which gets no standard handles, writes
// to the console of the process that started it. This process takes a console of its own, starts
// the program with no handles, and reads what its console's screen shows.
TEST(CommandLineWin, WithoutARedirectionTheVersionGoesToTheParentsConsole) {
    FreeConsole();
    if (AllocConsole() == 0) {
        GTEST_SKIP() << "no console could be made here: " << GetLastError();
    }
    // A screen buffer of its own, made active: CONOUT$ in the program opens it.
    const HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || SetConsoleActiveScreenBuffer(screen) == 0 ||
        GetConsoleScreenBufferInfo(screen, &info) == 0) {
        const DWORD error = GetLastError();
        FreeConsole();
        GTEST_SKIP() << "this console has no screen buffer to read (Wine's console without a "
                        "window): error "
                     << error;
    }
    std::wstring command = L"\"" + winprogram::BuiltProgram().wstring() + L"\" --version";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // and every handle null: none handed over
    PROCESS_INFORMATION process{};
    ASSERT_NE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process),
              0)
        << GetLastError();
    CloseHandle(process.hThread);
    DWORD status = 1;
    const bool ended = testtree::EndedWithin(process.hProcess, std::chrono::seconds(60), status);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(ended) << "no answer within 60 s (a message box waiting?)";
    EXPECT_EQ(status, 0u);

    // The lines the screen holds, from the top to the cursor.
    std::wstring shown;
    GetConsoleScreenBufferInfo(screen, &info);
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()),
                                    COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        shown += line + L"\n";
    }
    CloseHandle(screen);
    FreeConsole();
    const std::string version = GetFileVersionText(wintree::U8(winprogram::BuiltProgram()));
    EXPECT_NE(Narrow(shown).find(VersionText(version, CommandLineWords::Windows)),
              std::string::npos)
        << Narrow(shown);
}

} // namespace
