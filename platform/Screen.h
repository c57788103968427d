#pragma once

#include <functional>

// The size in pixels of the primary screen, as the user interface knows it. The core asks
// through here so that it needs no display; the user interface (or a test) installs the source.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

using ScreenSizeSource = std::function<ScreenSize()>;

// Installs the function that answers GetScreenSize; an empty function restores the fallback.
void SetScreenSizeSource(ScreenSizeSource source);

// The primary screen's size from the installed source; 1024 x 768 while none is installed.
ScreenSize GetScreenSize();
