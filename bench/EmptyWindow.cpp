// The yardstick of startup-bench: an empty QMainWindow of the main window's size and font, linked
// with Qt Widgets alone, started as the program is. It resolves its font, as every window that
// shows text must, so that loading the fonts counts on both sides.
//
//   startup-empty START-NS

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMainWindow>
#include <cstdlib>

#include "FirstPaint.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    bench::FirstPaint watcher(std::atoll(argv[1]));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QMainWindow window;
    window.setFont(QFont(QStringLiteral("Tahoma"), 8));
    [[maybe_unused]] const int height = QFontMetrics(window.font()).height();
    window.resize(407, 313 + 19);
    window.installEventFilter(&watcher);
    window.show();
    return app.exec();
}
