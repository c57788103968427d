#pragma once

// For the process entry, once the windows are gone (the settings stored, the log file closed)
// and while the application object still exists. On a Wayland platform: ends the process at once
// with `status`, its leak check run first in a sanitizer build, without tearing the application
// object down. On any other platform: returns, and the teardown runs as usual.
void EndBeforeWaylandTeardown(int status);
