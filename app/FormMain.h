#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "CleanDirectory.h"
#include "Settings.h"

namespace Ui {
class TfrmMain;
}

// The main window: the project directory, the two tick lists, the clean button and the menu.
// It owns the settings record, loads it while it is created and stores it whenever it is asked
// whether it may close.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // `exeName` is the full path of the executable that the INI and log file paths are derived
    // from. The settings are read and applied here (FormCreate); the window stays hidden.
    explicit TfrmMain(std::string exeName, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The walk from `top` over the tree that `mask` names, by the ticks of the two lists.
    WalkOutcome CleanDirectory(OpenedDirectory top, std::string mask);

    void FormCreate();
    // On the first show, connects the log window (ConnectLogWindow); then logs the start.
    void FormShow();
    // When frmLog exists: gives it the settings' line limit and makes it the log's receiver.
    void ConnectLogWindow();
    // Stores the settings; always allows the close.
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void btnBrowseDirClick();
    void btnCleanClick();
    void actShowLogExecute();
    void actShowSettingsExecute();
    void actShowAboutExecute();

    // The project directory that the field names: the exact bytes it was last set to (from the
    // settings or the chooser) for as long as the field shows their text (a text longer than the
    // field's limit of 32,767 characters shows cut, and the bytes stay whole); after an edit, the
    // encoding of the text.
    std::string ProjectDir() const;

    // The window's designed client size, at which it opens; it takes no less.
    static constexpr int kClientWidth = 407;
    static constexpr int kClientHeight = 313;
    // The height of every item of the two tick lists.
    static constexpr int kTickItemHeight = 13;

protected:
    // A key pressed with Alt (without Ctrl, which AltGr may bring on some systems) types nothing
    // into the directory field: the menus have no access keys, and Alt+V is no "v".
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A font whose family the system lacks is replaced by its stand-in (StandInFont); another
    // font (the user's, or a stand-in for the designed one) widens the labels again.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The three options that take effect while the program runs, each applied from appSettings
    // at start-up and again after the settings dialog.
    void ApplyAlwaysOnTop();
    void ApplyLogFile();
    void ApplyLogLinesLimit();

    void SetProjectDir(const std::string& bytes);
    // The title of the window's message boxes: the program's, as its error boxes have it.
    QString BoxTitle() const;
    // A message box, titled like the program's error boxes, saying why the field's directory is
    // not cleaned; %1 in `message` stands for the field's text.
    void RefuseClean(const QString& message);
    // Tells the user that the settings could not be stored, and why: in a message box, or on
    // standard error when the program is ending at a termination signal, where nothing may wait
    // for an answer.
    void ReportSettingsNotStored(const std::string& failure);
    void UpdateCleanButton();
    // Widens (and heightens) each label that its caption would not fit in.
    void FitLabelsToCaptions();
    // Lets the directory field show a whole line of its font in the design's height, where the
    // style's frame leaves less room than that.
    void FitFieldToText();

    std::unique_ptr<Ui::TfrmMain> ui;
    std::string exeName;
    Settings appSettings;
    std::string projectDir;
    QString projectDirShown;
    bool changingStyle = false;
    bool laidOut = false; // the design's widgets exist

    // The log window's hook-up runs at the first show of a main window in the run only.
    static inline bool firstShowDone = false;
};

extern TfrmMain* frmMain;
