#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's picture, drawn from its SVG source in the resources at `size` device-independent
// pixels for a screen with `ratio` device pixels to each: sharp at any scale factor.
QPixmap ProgramPicture(QSize size, qreal ratio);

// The program's window icon: the picture at the sizes that window lists and task bars ask for.
QIcon ProgramIcon();
