// The icons the build renders from the SVG with a renderer of its own (for the icon theme and the
// Windows program, which has no SVG support): each must look as Qt SVG draws the same source, so
// that the program looks the same on every desktop and in every size.
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

const int kSides[] = {16, 24, 32, 48, 64, 128, 256};

QString RenderedPng(int side) {
    return QStringLiteral(QC_ICON_DIR "/quarnel-clean-%1.png").arg(side);
}

QImage DrawnByQt(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(QC_ICON_SVG));
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The root mean square of the difference over every channel, alpha included, from 0 to 1.
double Difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            for (const int shift : {0, 8, 16, 24}) {
                const double d = int((p >> shift) & 0xff) - int((q >> shift) & 0xff);
                sum += d * d;
            }
        }
    }
    return std::sqrt(sum / (4.0 * x.width() * x.height())) / 255.0;
}

TEST(RenderedIcons, EachSizeLooksAsQtDrawsTheSvg) {
    for (const int side : kSides) {
        SCOPED_TRACE(side);
        const QImage png(RenderedPng(side));
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), QSize(side, side));
        EXPECT_TRUE(png.hasAlphaChannel());
        // Edges are smoothed a little differently; a shape drawn wrong or missing (an outline
        // where the SVG has none, a white background) costs several times this.
        EXPECT_LT(Difference(png, DrawnByQt(side)), 0.05);
    }
}

TEST(RenderedIcons, TheWindowsIconHoldsEverySizeWithTransparency) {
    QImageReader reader(QStringLiteral(QC_ICON_DIR "/quarnel-clean.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    std::set<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        ASSERT_EQ(image.width(), image.height());
        SCOPED_TRACE(image.width());
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_LT(Difference(image, QImage(RenderedPng(image.width()))), 0.01);
        sides.insert(image.width());
    }
    EXPECT_EQ(sides, std::set<int>(std::begin(kSides), std::end(kSides)));
}

} // namespace
