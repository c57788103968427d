// The main window and the About window drawn at the scale factor and in the style that the run
// gives (QT_SCALE_FACTOR, QT_STYLE_OVERRIDE): CTest runs this program at 1, 1.25, 1.5 and 2, in
// the default style and in the dark Adwaita style. What is checked is the pixels the windows draw.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "AppWindows.h"
#include "CLog.h"
#include "FormAbout.h"
#include "FormMain.h"
#include "TempTree.h"

namespace {

class ScaledPixels : public testing::Test {
protected:
    void SetUp() override {
        const QString style = qEnvironmentVariable("QT_STYLE_OVERRIDE");
        if (!style.isEmpty() && !QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) {
            GTEST_SKIP() << "the style " << style.toStdString() << " is not installed";
        }
        windows = std::make_unique<AppWindows>(tmp / "quarnel-clean");
    }
    void TearDown() override {
        windows.reset();
        CLog::Destroy();
    }

    testtree::TempDir tmp;
    std::unique_ptr<AppWindows> windows;
};

// The device pixels (rows or columns) whose centres fall inside logical pixel `at`, at `scale`.
std::pair<int, int> DevicePixelsOf(int at, qreal scale) {
    const int first = static_cast<int>(std::ceil(at * scale - 0.5));
    const int last = static_cast<int>(std::ceil((at + 1) * scale - 0.5)) - 1;
    return {first, last};
}

// How many of the positions along the middle half of one edge of `frame` (logical, in the
// image's window) show no frame pixel: none of the device pixels across the edge differs both from
// `inside` and from what lies a little further out. The pixels across are those of the edge's
// logical pixel and of the next one in (where some styles set the bottom and right lines), and a
// device pixel either side, as rounding may place a line.
int GapsInEdge(const QImage& image, const QRect& frame, Qt::Edge edge, const QColor& inside) {
    const qreal scale = image.devicePixelRatio();
    const bool horizontal = edge == Qt::TopEdge || edge == Qt::BottomEdge;
    const int logical = edge == Qt::TopEdge      ? frame.top()
                        : edge == Qt::BottomEdge ? frame.bottom()
                        : edge == Qt::LeftEdge   ? frame.left()
                                                 : frame.right();
    const bool outward = edge == Qt::BottomEdge || edge == Qt::RightEdge;
    const int inner = outward ? logical - 1 : logical + 1;
    const int first = DevicePixelsOf(std::min(logical, inner), scale).first - 1;
    const int last = DevicePixelsOf(std::max(logical, inner), scale).second + 1;
    const int outside = outward ? last + 2 : first - 2;
    const int from =
        horizontal ? frame.left() + frame.width() / 4 : frame.top() + frame.height() / 4;
    const int to =
        horizontal ? frame.right() - frame.width() / 4 : frame.bottom() - frame.height() / 4;
    const auto pixel = [&](int across, int along) {
        return horizontal ? image.pixelColor(along, across) : image.pixelColor(across, along);
    };
    int gaps = 0;
    for (int along = static_cast<int>(from * scale); along <= static_cast<int>(to * scale);
         ++along) {
        bool drawn = false;
        for (int across = first; across <= last && !drawn; ++across) {
            const QColor colour = pixel(across, along);
            drawn = colour != inside && colour != pixel(outside, along);
        }
        gaps += drawn ? 0 : 1;
    }
    return gaps;
}

TEST_F(ScaledPixels, TickListsShowEveryEdgeOfTheirFrame) {
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    const QImage image = frmMain->grab().toImage();
    ASSERT_EQ(image.devicePixelRatio(), frmMain->devicePixelRatioF());
    for (const char* name : {"chboxDirectories", "chboxFiles"}) {
        SCOPED_TRACE(name);
        const auto* list = frmMain->findChild<QListWidget*>(QString::fromLatin1(name));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->frameWidth(), 0);
        const QRect frame(list->mapTo(frmMain, QPoint(0, 0)), list->size());
        // What the list shows where it has no item, near its bottom right corner.
        const QPoint empty = (frame.bottomRight() - QPoint(10, 4)) * image.devicePixelRatio();
        const QColor inside = image.pixelColor(empty);
        for (auto [edge, side] :
             {std::pair{Qt::TopEdge, "top"}, std::pair{Qt::BottomEdge, "bottom"},
              std::pair{Qt::LeftEdge, "left"}, std::pair{Qt::RightEdge, "right"}}) {
            EXPECT_EQ(GapsInEdge(image, frame, edge, inside), 0)
                << side << " edge at scale " << image.devicePixelRatio();
        }
    }
}

// The device rows and columns in which `image` differs from `blank` (same size).
QRect Ink(const QImage& image, const QImage& blank) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != blank.pixel(x, y)) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// Descenders, an underscore and capitals: a field that clips its line above or below loses some.
TEST_F(ScaledPixels, TheDirectoryFieldShowsItsLineWhole) {
    const QString text = QStringLiteral("/tmp/gjpq_Typography");
    auto* field = frmMain->findChild<QLineEdit*>(QStringLiteral("edProjectDir"));
    ASSERT_NE(field, nullptr);
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    // No text cursor in the pictures.
    frmMain->findChild<QListWidget*>(QStringLiteral("chboxFiles"))->setFocus();
    field->clear();
    const QImage blank = field->grab().toImage();
    field->setText(text);
    const QRect shown = Ink(field->grab().toImage(), blank);

    const qreal scale = blank.devicePixelRatio();
    const QFontMetrics metrics(field->font());
    const QSize room(metrics.horizontalAdvance(text) + 8, metrics.height() * 3);
    QImage whole(room * scale, QImage::Format_ARGB32);
    whole.setDevicePixelRatio(scale);
    // The field's resolution, so that the font's point size makes the same pixels.
    whole.setDotsPerMeterX(qRound(field->logicalDpiX() / 0.0254));
    whole.setDotsPerMeterY(qRound(field->logicalDpiY() / 0.0254));
    whole.fill(Qt::white);
    const QImage empty = whole.copy();
    {
        QPainter painter(&whole);
        // Every property the field's, not only those it set itself.
        QFont font = field->font();
        font.setResolveMask(QFont::AllPropertiesResolved);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(4, metrics.height() + metrics.ascent()), text);
    }
    const QRect expected = Ink(whole, empty);
    ASSERT_FALSE(expected.isEmpty());
    // A line set at a fraction of a device pixel may come out a row shorter or taller.
    const int slack = scale == std::floor(scale) ? 0 : 1;
    EXPECT_GE(shown.height(), expected.height() - slack)
        << "drawn " << shown.height() << " rows of the " << expected.height()
        << " the line takes, in a field " << blank.height() << " rows high, font "
        << QFontInfo(field->font()).family().toStdString() << " at scale " << scale;
}

TEST_F(ScaledPixels, TheLinkSentenceIsOneLineOfThreeLabelsInsideThePanel) {
    frmAbout->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmAbout));
    const auto* panel = frmAbout->findChild<QFrame*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    const QLabel* previous = nullptr;
    for (const char* name : {"lblInfo1", "lblInfo2", "lblInfo3"}) {
        SCOPED_TRACE(name);
        const auto* label = frmAbout->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(panel->contentsRect().contains(label->geometry()));
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        if (previous != nullptr) {
            EXPECT_EQ(label->y(), previous->y());
            EXPECT_GT(label->x(), previous->geometry().right());
        }
        previous = label;
    }
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().contains(frmAbout->frameGeometry()));
}

} // namespace
