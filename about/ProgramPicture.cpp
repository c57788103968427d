#include "ProgramPicture.h"

#include <QPainter>
#include <QSvgRenderer>

// The picture lives in this static library's resources; referencing their initializer keeps the
// linker from dropping them. Outside any namespace, as the macro requires.
static void initAboutResources() {
    Q_INIT_RESOURCE(about);
}

QPixmap ProgramPicture(QSize size, qreal ratio) {
    initAboutResources();
    QPixmap picture(size * ratio);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/about/quarnel-clean.svg"));
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(ProgramPicture(QSize(side, side), 1.0));
    }
    return icon;
}
