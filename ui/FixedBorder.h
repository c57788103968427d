#pragma once

class QWidget;

// Gives the top-level `window` a border that cannot be dragged to resize it while its maximize
// box keeps working, as far as the platform allows: on Qt's Windows platform its native window
// loses the sizing frame (WS_THICKFRAME) and keeps the maximize box (WS_MAXIMIZEBOX), now and
// each time Qt makes or restyles that window. Elsewhere nothing changes: X11 window managers
// offer to maximize only a window that they may resize.
void KeepBorderFixed(QWidget* window);
