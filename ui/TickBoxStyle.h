#pragma once

#include <QColor>
#include <QProxyStyle>

// The look of the program's tick boxes over whatever style the application runs with: every box,
// ticked or not, gets an outline that stands out from what lies around it by at least 3:1 (the
// contrast that user-interface parts need to be seen), in light and dark palettes alike; some
// themes draw one that can hardly be told from the background. In a tick list set to a fixed item
// height, each item is that high and its box fits inside it.
class TickBoxStyle : public QProxyStyle {
    Q_OBJECT
public:
    // `itemHeight` > 0: the height of every item of a list drawn with this style (0 leaves the
    // height to the base style). The base is a fresh instance of the application's style.
    explicit TickBoxStyle(int itemHeight = 0);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

    // The contrast ratio of two colours as WCAG defines it, from 1 (the same) to 21.
    static double Contrast(const QColor& a, const QColor& b);
    // The colour nearest to `background` on the way to `foreground` whose contrast with
    // `background` is at least `ratio`; `foreground` itself when none nearer reaches it.
    static QColor OutlineColour(const QColor& background, const QColor& foreground,
                                double ratio = kMinimumContrast);

    static constexpr double kMinimumContrast = 3.0;

private:
    int itemHeight;
};
