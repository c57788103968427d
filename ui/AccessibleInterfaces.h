#pragma once

// What assistive technology (a screen reader, through AT-SPI on Linux) is told of the program's
// widgets where Qt's own interfaces tell it wrong:
// - the items of a tick list (a QListWidget) are check boxes, checkable and checked or not at
//   all times, whose toggle action ticks and unticks them as Space does (Qt 6.4's item action
//   selects the row instead, and its AT-SPI bridge never passes the checkable state on, so a
//   list item is read without its tick);
// - the items of a drop-down list's list have a press action (and a toggle action) that makes
//   the item the list's value as a pick by the user does (Qt's selects the row in the hidden
//   popup only);
// - a message box's icon is a picture named after its kind (Warning, Error, ...);
// - a window built on a plain QWidget is a window, not a filler;
// - the lines of a list marked with MarkReadOnlyLines are list items with no action (Qt's toggle
//   would select the line);
// - every widget's interface, and every menu item's, is behind the input gate (InputGate.h);
// - a Panel is a panel, not a frame; a LinkLabel is a link whose press action activates it.
// Installs the factory of these interfaces; call before the first widget is built. Once per
// process; later calls do nothing.
void InstallAccessibleInterfaces();

class QListView;
// Marks a list whose rows are read-only lines: its interface is made anew.
void MarkReadOnlyLines(QListView* view);
