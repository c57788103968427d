// The tick boxes as they are drawn: the pixels of a rendered list, in the palette the application
// runs with (the default style, or the GTK theme when the run sets it) and in a dark one.
#include "TickBoxStyle.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(TickBoxStyle, ContrastAndTheNearestOutlineThatReachesIt) {
    EXPECT_NEAR(TickBoxStyle::Contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(TickBoxStyle::Contrast(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0,
                1e-9);
    struct Case {
        QColor background, foreground;
    };
    for (const Case& c : {Case{QColor(0x24, 0x24, 0x24), QColor(0xf0, 0xf0, 0xf0)},
                          Case{Qt::white, Qt::black}, Case{QColor(0x30, 0x8c, 0xc6), Qt::white}}) {
        SCOPED_TRACE(c.background.name().toStdString());
        const QColor outline = TickBoxStyle::OutlineColour(c.background, c.foreground);
        EXPECT_GE(TickBoxStyle::Contrast(outline, c.background), TickBoxStyle::kMinimumContrast);
        // Not simply the foreground: the outline stays as quiet as the bound allows.
        EXPECT_LT(TickBoxStyle::Contrast(outline, c.background),
                  TickBoxStyle::Contrast(c.foreground, c.background));
    }
    // A foreground that cannot reach the bound is taken as it is.
    EXPECT_EQ(TickBoxStyle::OutlineColour(Qt::gray, QColor(0x90, 0x90, 0x90)),
              QColor(0x90, 0x90, 0x90));
}

// What a dark desktop theme gives: light text on dark grey.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// The box of an item: the bounding box of the first run of pixel columns of its row that differ
// from the row's background (the text and the focus frame come after a gap), and the least
// contrast of its outline's pixels with that background (the corners left out, which some
// styles round).
struct Box {
    QRect rect;
    double leastContrast = 0;
};

Box FindBox(const QImage& image, const QRect& row) {
    const QColor background = image.pixelColor(row.left(), row.center().y());
    QRect found;
    for (int x = row.left(); x <= row.right(); ++x) {
        QRect column;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            if (image.pixelColor(x, y) != background) {
                column |= QRect(x, y, 1, 1);
            }
        }
        if (column.isNull() && !found.isNull()) {
            break;
        }
        found |= column;
    }
    Box box{found, 0};
    if (found.width() < 5 || found.height() < 5) {
        return box;
    }
    double least = 21;
    for (int x = found.left() + 2; x <= found.right() - 2; ++x) {
        for (int y : {found.top(), found.bottom()}) {
            least = std::min(least, TickBoxStyle::Contrast(image.pixelColor(x, y), background));
        }
    }
    for (int y = found.top() + 2; y <= found.bottom() - 2; ++y) {
        for (int x : {found.left(), found.right()}) {
            least = std::min(least, TickBoxStyle::Contrast(image.pixelColor(x, y), background));
        }
    }
    box.leastContrast = least;
    return box;
}

class TickBoxPixels : public testing::TestWithParam<bool> {};

TEST_P(TickBoxPixels, EveryBoxTickedOrNotHasAnOutlineOfAtLeastThreeToOne) {
    const bool dark = GetParam();
    // A run with the GTK theme says which palette it asked for; the theme must have given it.
    const QByteArray gtkTheme = qgetenv("GTK_THEME");
    if (!dark && !gtkTheme.isEmpty()) {
        ASSERT_EQ(IsDark(QApplication::palette()), gtkTheme.endsWith(":dark"))
            << "GTK_THEME=" << gtkTheme.toStdString() << " but the window colour is "
            << QApplication::palette().color(QPalette::Window).name().toStdString();
    }
    TickBoxStyle style(13);
    QListWidget list;
    list.setStyle(&style);
    if (dark) {
        list.setPalette(DarkPalette());
    }
    list.setGeometry(0, 0, 200, 4 + 4 * 13);
    for (const Qt::CheckState state : {Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Checked}) {
        auto* item = new QListWidgetItem(QStringLiteral("CVS"), &list);
        item->setCheckState(state);
    }
    list.item(2)->setSelected(true); // a selected row lies on the highlight colour
    list.item(3)->setSelected(true);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QImage image = list.viewport()->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    for (int i = 0; i < list.count(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i) + (dark ? " dark" : " application palette"));
        const QRect row = list.visualItemRect(list.item(i));
        EXPECT_EQ(row.height(), 13);
        const QRect pixels(row.topLeft() * scale, row.size() * scale);
        const Box box = FindBox(image, pixels);
        ASSERT_GE(box.rect.height(), 5) << "no box found";
        EXPECT_GE(box.leastContrast, TickBoxStyle::kMinimumContrast);
        // The whole box inside its row: its outline is not cut at the row's edge.
        EXPECT_GT(box.rect.top(), pixels.top() - 1);
        EXPECT_LE(box.rect.bottom(), pixels.bottom());
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, TickBoxPixels, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Dark" : "TheApplications";
                         });

} // namespace
