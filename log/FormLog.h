#pragma once

#include <QWidget>
#include <cstddef>
#include <memory>
#include <string>

#include "LineRing.h"
#include "Mutex.h"

namespace Ui {
class TfrmLog;
}
class LogLinesModel;
class QTimer;

// The log window: the log's receiver keeps the most recent lines in a bounded buffer, and a
// 250 ms timer brings the list up to date with it while the window is visible. Closing the window
// only hides it; the buffer keeps filling.
class TfrmLog : public QWidget {
    Q_OBJECT
public:
    // A top-level window that stays on top, hidden, centred on the primary screen, with an empty
    // buffer, a limit of 1024 lines and its timer running.
    explicit TfrmLog(QWidget* parent = nullptr);

    // Frees the buffer without taking the lock: nothing may log into a window being destroyed.
    // A window that is the log's receiver removes itself as such.
    ~TfrmLog() override;

    // The log's receiver; context is the TfrmLog. Copies line (valid only during the call) to the
    // back of the buffer and, when the buffer then holds more than the limit, drops the one
    // oldest line. Touches no widget. If the copy cannot be made, the exception passes to the
    // caller and the buffer keeps the lines it had.
    static void OnLog(void* context, const char* line);

    // Sets the most lines kept; a negative n counts as 1024. Lines already held stay: a lower
    // limit keeps the buffer at its size, each new line then replacing the oldest.
    void SetLogLinesLimit(int n);

    // Timer tick: while the window is visible and lines changed, gives the list the number of
    // lines held and repaints it. Neither scrolls nor selects.
    void tmrUpdateTimer();

    // Empties the buffer, giving back its memory, and the list with it, at once.
    void btnClearClick();

    // Puts the selected lines (the current one when none is selected), oldest first, one a
    // line, on the clipboard; Ctrl+C in the list. Nothing changes when the list has no rows.
    void CopySelectedLines();

    // The number of lines in the buffer (under the lock).
    std::size_t LineCount() const;
    int LogLinesLimit() const { return linesLimit; }
    // Whether lines changed since the list was last brought up to date.
    bool LinesDirty() const { return linesDirty; }

protected:
    // Each showing keeps the window, frame included, inside its screen's available area.
    void showEvent(QShowEvent* event) override;

private:
    void keepInsideScreen();

    std::unique_ptr<Ui::TfrmLog> ui;
    QTimer* tmrUpdate = nullptr;

    // Destroyed in reverse order: the model first, then the buffer, then its lock.
    mutable Mutex linesMutex;
    LineRing lines{1024}; // oldest first
    bool linesDirty = false;
    int linesLimit = 1024; // never negative
    std::unique_ptr<LogLinesModel> model;
};

// The one log window, created at start-up.
extern TfrmLog* frmLog;
