#pragma once

#include <QProxyStyle>

// The application's style, with one change: the extension buttons' icons (the arrow that a menu
// bar or tool bar shows when its items do not fit) are read when first drawn or measured, not
// when the bar is made. Qt reads every icon file through its image readers, and the first read
// loads all of Qt's image format plugins, which a start that shows a menu bar would otherwise
// pay before its first paint for an arrow that the designed window never shows.
class DeferredIconStyle : public QProxyStyle {
public:
    // Over a new instance of the style named `baseStyle` (QStyle::name()); the application's
    // default style when no style of that name can be made.
    explicit DeferredIconStyle(const QString& baseStyle);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
