#include "readerui/lists/SwatchStrip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWheelEvent>

namespace readerui {

namespace {

// Wide enough to cover most of a cut swatch.
constexpr double kFadeWidth = 36;

// The list's colour coming in over the swatches towards one edge.
class EdgeFade : public kit::View
{
public:
    EdgeFade(const QColor &color, bool towardsRight) : m_color(color), m_right(towardsRight)
    {
        setUserInteractionEnabled(false);
    }

protected:
    void draw(QPainter &painter, const QRectF &) override
    {
        const QRectF area = rect();
        QColor clear = m_color;
        clear.setAlpha(0);
        // Solid along the edge itself: a sliver of swatch there would still look cut.
        QLinearGradient gradient(area.topLeft(), area.topRight());
        gradient.setColorAt(0.2, m_right ? clear : m_color);
        gradient.setColorAt(0.8, m_right ? m_color : clear);
        painter.fillRect(area, gradient);
    }

private:
    QColor m_color;
    bool m_right;
};

} // namespace

SwatchStrip::SwatchStrip(const QRectF &frame, const QColor &fade)
    : kit::ScrollView(frame), m_fadeLeft(new EdgeFade(fade, false)),
      m_fadeRight(new EdgeFade(fade, true))
{
    addSubview(m_fadeLeft);
    addSubview(m_fadeRight);
    placeFades();
}

bool SwatchStrip::fadesLeft() const
{
    return contentOffset().x() > minimumContentOffset().x() + 0.5;
}

bool SwatchStrip::fadesRight() const
{
    return contentOffset().x() < maximumContentOffset().x() - 0.5;
}

void SwatchStrip::contentOffsetChanged()
{
    placeFades();
}

void SwatchStrip::layoutSubviews()
{
    kit::ScrollView::layoutSubviews();
    placeFades();
}

// The fades stay at the edges of what shows, above the swatches, which move under them.
void SwatchStrip::placeFades()
{
    const QRectF shown = bounds();
    const double width = std::min(kFadeWidth, shown.width() / 3);
    m_fadeLeft->setFrame(QRectF(shown.left(), shown.top(), width, shown.height()));
    m_fadeRight->setFrame(QRectF(shown.right() - width, shown.top(), width, shown.height()));
    m_fadeLeft->setHidden(!fadesLeft());
    m_fadeRight->setHidden(!fadesRight());
    bringSubviewToFront(m_fadeLeft);
    bringSubviewToFront(m_fadeRight);
}

void SwatchStrip::wheelEvent(QWheelEvent *event)
{
    const bool upDown = event->angleDelta().x() == 0 && event->pixelDelta().x() == 0 &&
                        !(event->modifiers() & Qt::ShiftModifier);
    if (!upDown) {
        kit::ScrollView::wheelEvent(event);
        return;
    }
    QWheelEvent across(event->position(), event->globalPosition(), event->pixelDelta().transposed(),
                       event->angleDelta().transposed(), event->buttons(), event->modifiers(),
                       event->phase(), event->inverted(), event->source());
    kit::ScrollView::wheelEvent(&across);
    event->setAccepted(across.isAccepted());
}

} // namespace readerui
