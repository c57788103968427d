#pragma once

#include <QDialog>
#include <memory>

#include "Settings.h"

class QKeyEvent;
class QShowEvent;

namespace Ui {
class TfrmSettings;
}

// The settings dialog: edits the three live options (always on top, log to file, log window
// capacity) of the record that `settings` points to, through the working copy `tmpSettings`.
// Apply writes the whole copy back; Cancel and the close box leave the record alone. Created
// once and shown any number of times, modally, with exec().
class TfrmSettings : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog hidden, with the "Logging" tab in front; `settings` stays null and
    // `tmpSettings` a fresh record until the first showing.
    explicit TfrmSettings(QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // The record Apply writes back; not owned. The caller points it at its record before every
    // showing and keeps that record alive until the dialog has closed.
    Settings* settings = nullptr;
    // The working copy, taken from *settings at every showing; keeps the last showing's edits
    // until the next one.
    Settings tmpSettings;

    // Runs each time the dialog is shown, before the user sees it: copies *settings into
    // tmpSettings and sets the controls from it. The list shows the first entry not below
    // MaxUiLogLines (the last entry when all are below) without changing MaxUiLogLines.
    // Throws std::logic_error when `settings` is null.
    void FormShow();
    // Any change of either check box's tick: tmpSettings.AlwaysOnTop := the "always on top"
    // box. The "log to file" box is read at Apply.
    void chbAlwaysOnTopClick();
    // The user picked a list entry: tmpSettings.MaxUiLogLines := its number.
    void cmbMaxUiLogLinesChange();
    // Takes the "log to file" box into tmpSettings, copies the whole of tmpSettings to
    // *settings and closes the dialog as accepted. Throws std::logic_error when `settings` is
    // null.
    void btnApplyClick();
    // Closes the dialog as rejected; *settings stays as it was. The close box does the same.
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape carries no meaning here; every other key goes the dialog's usual way.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centreOnDesktop();

    std::unique_ptr<Ui::TfrmSettings> ui;
};

// The one settings dialog of the program; created at start-up, lives to the end of the run.
extern TfrmSettings* frmSettings;
