#pragma once

#include <QObject>
#include <chrono>

#include "InputGate.h"

class QWidget;

// Keeps the windows alive while a clean runs synchronously on the user-interface thread: about
// every Interval() of the walk the event loop runs once, so the windows repaint and the window
// system's pings (_NET_WM_PING, the hung-window test of Windows) are answered. While it lives:
// - keys, clicks and other input are dropped, never handled, and assistive technology's actions
//   are refused (InputGate::Hold);
// - a close request from the window system for `mainWindow` is handled as a termination
//   signal (RequestTermination): the walk stops after the entry in hand, and then the window
//   closes, storing its settings, and the program ends; one for another window is ignored;
// - socket notifications (a second start handing over, a termination signal) wait until the
//   walk has returned, so that nothing starts inside it.
// One at a time: the walk it serves cannot start another.
class WalkKeepAlive : public QObject {
public:
    // The log window's list takes the lines received so far at its own timer's pace, which runs
    // in the loop like any timer.
    explicit WalkKeepAlive(QWidget* mainWindow);
    ~WalkKeepAlive() override;
    WalkKeepAlive(const WalkKeepAlive&) = delete;
    WalkKeepAlive& operator=(const WalkKeepAlive&) = delete;

    // Runs the loop once Interval() has passed since the walk began or the loop last ran; for a
    // walk that counts its entries itself and asks once every kEntriesPerLook entries.
    void Look();

    // The clock is read once in so many entries: an entry costs a few microseconds, and reading
    // the clock at each would be a percent of the walk.
    static constexpr unsigned kEntriesPerLook = 16;

    // 100 ms; zero never runs the loop (what the benchmark compares with).
    static std::chrono::milliseconds Interval();
    static void SetInterval(std::chrono::milliseconds interval);
    // The processor time (of the whole process) spent in the loop so kept running, summed over
    // every walk so far, in seconds: what the benchmark reports.
    static double CpuSeconds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputGate::Hold gate;
    QWidget* mainWindow;
    std::chrono::steady_clock::time_point next;
};
