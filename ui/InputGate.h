#pragma once

class QWidget;

// One answer, for every way in that Qt does not gate itself (assistive technology's actions and
// value changes), to whether a user's action may reach a widget now: where a click or a key
// would, that is not in a window that a modal window blocks (as Qt decides it for the mouse and
// the keys) and not while a walk holds the gate. A popup (a menu) answers for the window that
// opened it.
namespace InputGate {

// Starts watching which windows a modal window blocks; once per process, before the first
// window is shown (later calls do nothing). Until then every window counts as not blocked.
void Install();

// Whether an action may reach `widget` now; false for null.
bool Admits(const QWidget* widget);

// While one lives, no window admits an action (a walk runs on the user-interface thread, and
// what it lets through its loop must not act). Held by the GUI thread; nested holds count.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

} // namespace InputGate
