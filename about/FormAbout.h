#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmAbout;
}

// The About window: product name, the running executable's file version, the build stamp, the
// copyright and licence notices and a link label that opens the project's web address. Created once
// at start-up and only shown (modally) and hidden afterwards; its captions never change after
// construction.
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    // Builds the form from its design, then sets lblVersion to the file version of the running
    // executable (empty when it carries none) and lblBuildTimestamp to the build stamp.
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // Asks the desktop to open lblInfo2's current caption as a URL; the dialog stays open. When no
    // browser can open it, a message box (titled like the main window) says so with the address.
    // Called when lblInfo2 is activated: a left click on it (which leaves the focus where it
    // was), Return or Enter while it has the focus (Tab reaches it after OK), or its press action.
    void lblInfo2Click();

protected:
    // Centres the window on its screen each time it is shown, and draws the picture for that
    // screen's scale factor.
    void showEvent(QShowEvent* event) override;
    // A new palette (a light or dark desktop theme) brings its link colour to the link label.
    void changeEvent(QEvent* event) override;

private:
    void drawPicture();
    void colourLink();
    void sizeLabelsToText();
    void placeLinkSentence();

    std::unique_ptr<Ui::TfrmAbout> ui;
};

// The one About window; set by the process entry, lives until the program ends.
extern TfrmAbout* frmAbout;
