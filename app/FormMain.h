#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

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

    // The walk over the tree that `mask` names, by the ticks of the two lists.
    void CleanDirectory(std::string mask);

    void FormCreate();
    void FormShow();
    // Stores the settings; always allows the close.
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void btnBrowseDirClick();
    void btnCleanClick();
    void actShowLogExecute();
    void actShowSettingsExecute();
    void actShowAboutExecute();

    // The window's designed client size, which it keeps unless maximized.
    static constexpr int kClientWidth = 407;
    static constexpr int kClientHeight = 313;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyAlwaysOnTop(bool onTop);
    void KeepDesignedSizeUnlessMaximized();
    void UpdateCleanButton();

    std::unique_ptr<Ui::TfrmMain> ui;
    std::string exeName;
    Settings appSettings;
    QSize designedSize;
    bool changingStyle = false;

    // The log window's hook-up runs at the first show of a main window in the run only.
    static inline bool firstShowDone = false;
};

extern TfrmMain* frmMain;
