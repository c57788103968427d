#include "TickBoxStyle.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace {
// A little above the bound, so that rounding to 8-bit channels cannot take a colour below it.
constexpr double kMargin = 0.15;
constexpr int kSteps = 64;

double Channel(double value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    return 0.2126 * Channel(colour.red()) + 0.7152 * Channel(colour.green()) +
           0.0722 * Channel(colour.blue());
}

QColor Mixed(const QColor& from, const QColor& to, double share) {
    auto mix = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return {mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue())};
}

bool InItemView(const QWidget* widget) {
    return qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}
} // namespace

TickBoxStyle::TickBoxStyle(int itemHeight) : itemHeight(itemHeight) {}

double TickBoxStyle::Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TickBoxStyle::OutlineColour(const QColor& background, const QColor& foreground,
                                   double ratio) {
    for (int step = 1; step <= kSteps; ++step) {
        const QColor candidate = Mixed(background, foreground, double(step) / kSteps);
        if (Contrast(candidate, background) >= ratio + kMargin) {
            return candidate;
        }
    }
    return foreground;
}

void TickBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
        return;
    }
    // What lies around the box: a list's base (its highlight on a selected row) or the window.
    const QPalette& palette = option->palette;
    QColor background = palette.color(QPalette::Window);
    QColor foreground = palette.color(QPalette::WindowText);
    if (InItemView(widget)) {
        const bool selected = option->state.testFlag(State_Selected);
        background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
        foreground = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    }
    // Over the base style's own outline, on the same pixels: the box's outer edge.
    const QRect box = option->rect.adjusted(0, 0, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(OutlineColour(background, foreground), 0));
    painter->drawRect(box);
    painter->restore();
}

int TickBoxStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    // A box and its outline inside an item of the fixed height, a pixel to spare on each side.
    if (itemHeight > 0 && InItemView(widget) &&
        (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)) {
        return std::min(value, itemHeight - 2);
    }
    return value;
}

QSize TickBoxStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                     const QSize& size, const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ItemViewItem && itemHeight > 0) {
        result.setHeight(itemHeight);
    }
    return result;
}
