#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

class TfrmMain;
class TfrmSettings;
class TfrmAbout;
class TfrmLog;

// The program's four windows, created hidden into their global pointers, and destroyed in the
// order log window, About window, settings dialog, main window, each global pointer set back to
// null as its window goes.
// When a window's construction throws, the ones already made are destroyed the same way and the
// exception goes on. Only the main window ends the program when it closes.
class AppWindows : public QObject {
public:
    // When the two dialogs (settings and About) and the log window are made and the program's
    // icon is given to every window: with the main window, or once the main window has painted
    // for the first time, so that the start shows the window without waiting for them.
    enum class Dialogs { Now, AfterFirstPaint };

    // `exeName`: the executable's full path, which the main window derives its files from.
    // Dialogs::Now sets the icon, then makes the main window, the settings dialog, the About
    // window and the log window in that order. Dialogs::AfterFirstPaint makes the main window
    // only; the icon, the two dialogs and the log window follow in the first pass of the event
    // loop after the main window's first paint, and until then the main window's actions that
    // open them are disabled. Meanwhile the log's receiver keeps every line logged, and the log
    // window, once made, holds them first, in their order, within its line limit.
    explicit AppWindows(const std::string& exeName, Dialogs dialogs = Dialogs::Now);
    ~AppWindows() override;
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    TfrmMain& Main() const { return *main; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeDialogs();
    void MakeLogWindow();
    // The main window's actions that open them, on or off (off until they exist).
    void EnableDialogActions(bool enabled);
    void DestroyAll();
    // The log's receiver until the log window is made: keeps a copy of the line.
    static void KeepEarlyLine(void* context, const char* line);

    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmSettings> settings;
    std::unique_ptr<TfrmAbout> about;
    std::unique_ptr<TfrmLog> log;
    std::vector<std::string> earlyLines;
};
