#pragma once

#include <memory>
#include <string>

class TfrmMain;
class TfrmSettings;
class TfrmAbout;
class TfrmLog;

// The program's four windows, created hidden in their order (main window, settings dialog,
// About window, log window) into their global pointers, and destroyed in the reverse order, each
// global pointer set back to null as its window goes. When a window's construction throws, the
// ones already made are destroyed the same way and the exception goes on.
// Only the main window ends the program when it closes.
class AppWindows {
public:
    // `exeName`: the executable's full path, which the main window derives its files from.
    explicit AppWindows(const std::string& exeName);
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    TfrmMain& Main() const { return *main; }

private:
    void DestroyAll();

    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmSettings> settings;
    std::unique_ptr<TfrmAbout> about;
    std::unique_ptr<TfrmLog> log;
};
