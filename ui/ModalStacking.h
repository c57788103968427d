#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

// Keeps every modal window of the program above the program's stay-on-top windows, as the form
// framework does: while a modal window is up (a dialog or message box run with exec(), the
// folder chooser, also one the platform shows natively) or the system asks a question of its
// own on the program's behalf (SystemModalBegins), every top-level window that stays on top
// (Qt::WindowStaysOnTopHint, the log window and an always-on-top main window) steps out of the
// topmost band, and once the last of them has gone it steps back in and so above the others
// again, the one active last on top. A window that stays on top and is shown meanwhile comes up
// out of the band too. A modal window that the window manager minimizes (openbox offers it
// whatever the dialog's hints say, and takes the owner along) comes back at once, its owners
// with it, above them: else the program's other windows would stay blocked by a window that
// cannot be seen.
// Install it as an event filter of the application object; it watches the non-spontaneous
// showing and hiding of top-level windows (a minimized dialog is still up) and acts on the GUI
// thread only. The windows keep their own flags: only their place in the stack changes.
class ModalStacking : public QObject {
    Q_OBJECT

public:
    explicit ModalStacking(QObject* parent = nullptr);
    // Puts every window it took out of the band back.
    ~ModalStacking() override;

    // A question of the system's own is up from the first call until the matching end; nested
    // pairs count. Calls from another thread than the GUI thread are ignored.
    void SystemModalBegins();
    void SystemModalEnds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the stay-on-top windows out of the band while anything modal is up, else puts back
    // those it took out.
    void Update();

    // The modal windows up now; the windows taken out of the band; the top-level windows by
    // their last activation, the latest last.
    std::vector<QPointer<QWidget>> modals;
    std::vector<QPointer<QWidget>> demoted;
    std::vector<QPointer<QWidget>> activated;
    int systemModals = 0;
};
