#include "ProgramPicture.h"

#ifdef QC_PROGRAM_PICTURE_PNG
#include <QImage>
#else
#include <QImageReader>
#endif

// The picture lives in this static library's resources; referencing their initializer keeps the
// linker from dropping them. Outside any namespace, as the macro requires.
static void initAboutResources() {
#ifdef QC_PROGRAM_PICTURE_PNG
    Q_INIT_RESOURCE(program_pictures);
#else
    Q_INIT_RESOURCE(about);
#endif
}

#ifdef QC_PROGRAM_PICTURE_PNG
// Where there is no SVG renderer (Qt SVG is not built for Windows): the renderings of the SVG
// made on the build machine, QC_PICTURE_SIDES pixels square. The smallest that covers the asked
// size is taken as it is or scaled down, which stays sharp; beyond the largest it is scaled up.
QPixmap ProgramPicture(QSize size, qreal ratio) {
    initAboutResources();
    const QSize pixels = size * ratio;
    QImage source;
    for (const int side : {QC_PICTURE_SIDES}) {
        source = QImage(QStringLiteral(":/about/pictures/quarnel-clean-%1.png").arg(side));
        if (side >= pixels.width() && side >= pixels.height())
            break;
    }
    if (source.size() != pixels)
        source = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap picture = QPixmap::fromImage(source);
    picture.setDevicePixelRatio(ratio);
    return picture;
}
#else
// Through Qt's SVG image plugin, which is loaded when the picture is first drawn: the start,
// which shows no picture before the main window's first paint, does not load the SVG module.
QPixmap ProgramPicture(QSize size, qreal ratio) {
    initAboutResources();
    QImageReader reader(QStringLiteral(":/about/quarnel-clean.svg"), "svg");
    reader.setScaledSize(size * ratio);
    QImage image = reader.read();
    if (image.isNull()) {
        // No SVG plugin: an empty picture of the asked size, as the layout expects one.
        image = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    QPixmap picture = QPixmap::fromImage(image);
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
