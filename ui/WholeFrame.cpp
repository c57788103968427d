/*
 * Redraws a QFrame's border at fractional display scales, through a transparent child widget laid
 * over the frame and its other children. The child filters the frame's events to keep its size,
 * its place on top and its look in step. When painting, it has the style draw the border into an
 * image at scale 1, then stretches that over itself.
 */
#include "WholeFrame.h"

#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>

namespace {

class FrameOverPaint : public QWidget {
public:
    explicit FrameOverPaint(QFrame* frame) : QWidget(frame), frame(frame) {
        // Clicks must reach the controls beneath, since this widget covers the whole frame.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(frame->rect());
        frame->installEventFilter(this);
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == frame) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(frame->rect());
                break;
            case QEvent::ChildAdded:
                // Above the children that come later too.
                raise();
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::EnabledChange:
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                update();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        const qreal scale = devicePixelRatioF();
        // At 1 or 2 nothing is drawn, and the frame's own painting shows.
        if (scale == std::floor(scale)) {
            return;
        }
        // As QFrame gives its style the frame to draw.
        QStyleOptionFrame option;
        option.initFrom(frame);
        option.rect = frame->frameRect();
        option.frameShape = frame->frameShape();
        option.lineWidth = frame->lineWidth();
        option.midLineWidth = frame->midLineWidth();
        if (frame->frameShadow() == QFrame::Sunken) {
            option.state |= QStyle::State_Sunken;
        } else if (frame->frameShadow() == QFrame::Raised) {
            option.state |= QStyle::State_Raised;
        }
        // Sized in logical pixels: at 1.5, a 200 by 100 frame gives a 200 by 100 image stretched
        // over 300 by 150 device pixels.
        QImage drawn(size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            frame->style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, frame);
            // Only the frame: what lies inside it is the children's.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(frame->contentsRect(), Qt::transparent);
        }
        QPainter painter(this);
        // Without smoothing, each device pixel takes one image pixel's colour, so thin lines are
        // not blended into their surroundings.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect(), drawn);
    }

private:
    QFrame* frame;
};

} // namespace

// `frame` must not be null; as its parent, it deletes the overlay. Each call adds another.
void KeepFrameWhole(QFrame* frame) {
    new FrameOverPaint(frame);
}
