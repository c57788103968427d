#include "DeferredIconStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Stands for the icon that `style` gives for `which` until the icon is first needed, then for
// that icon.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        // QPointer holds no pointer to const; neither object is changed through it.
        : style(const_cast<QStyle*>(style)), which(which), widget(const_cast<QWidget*>(widget)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(style, which, widget);
        copy->icon = icon;
        copy->made = made;
        return copy;
    }

private:
    const QIcon& Icon() {
        if (!made) {
            made = true;
            if (style) {
                icon = style->standardIcon(which, nullptr, widget);
            }
        }
        return icon;
    }

    QPointer<QStyle> style;
    QStyle::StandardPixmap which;
    QPointer<QWidget> widget;
    QIcon icon;
    bool made = false;
};

} // namespace

DeferredIconStyle::DeferredIconStyle(const QString& baseStyle)
    : QProxyStyle(QStyleFactory::create(baseStyle)) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const {
    if (option == nullptr && (standardIcon == SP_ToolBarHorizontalExtensionButton ||
                              standardIcon == SP_ToolBarVerticalExtensionButton)) {
        return QIcon(new DeferredIconEngine(baseStyle(), standardIcon, widget));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
