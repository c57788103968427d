#pragma once

// Runs this program again on a Wine desktop of its own, with its arguments, and gives its exit
// code. Under Wine a desktop takes the display of the process that first uses it, and a process
// keeps the desktop it started on (its children too): one made for this run has this run's
// display, whatever the tests before it found.
int RunOnADesktopOfItsOwn();

// Whether this process is the one RunOnADesktopOfItsOwn() started (or a child of it).
bool OnADesktopOfItsOwn();
