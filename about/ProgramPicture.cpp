#include "ProgramPicture.h"

#ifdef QC_PROGRAM_PICTURE_PNG
#include <QImage>
#else
#include <QPainter>
#include <QSvgRenderer>
#endif

// The picture lives in this static library's resources; referencing their initializer keeps the
// linker from dropping them. Outside any namespace, as the macro requires.
static void initAboutResources() {
#ifdef QC_PROGRAM_PICTURE_PNG
    Q_INIT_RESOURCE(about_png);
#else
    Q_INIT_RESOURCE(about);
#endif
}

#ifdef QC_PROGRAM_PICTURE_PNG
// Where there is no SVG renderer (Qt SVG is not built for Windows), from the picture rendered on
// the host.
QPixmap ProgramPicture(QSize size, qreal ratio) {
    initAboutResources();
    const QImage source(QStringLiteral(":/about/quarnel-clean-64.png"));
    QPixmap picture = QPixmap::fromImage(
        source.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    return picture;
}
#else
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
#endif

QIcon ProgramIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(ProgramPicture(QSize(side, side), 1.0));
    }
    return icon;
}
