/*
 * Draws progress as a pie: a full disc in one colour with a sector in another over it. The setters
 * ignore equal values and otherwise go through redraw(), which counts the request and marks the
 * view for painting.
 */
#include "ui/widgets/LCRoundProgressView.h"

#include <QPainter>
#include <QPainterPath>

LCRoundProgressView::LCRoundProgressView(const QRectF &frame, const QColor &bgColor,
                                         const QColor &progressColor, kit::View *parent)
    : kit::View(frame, parent), m_bgColor(bgColor), m_progressColor(progressColor)
{
    setBackgroundColor(QColor());
}

void LCRoundProgressView::setProgress(float progress)
{
    if (progress == m_progress) return;
    // Stored as given; draw() limits it to 0 to 1, so progress() may return a value outside that
    // range.
    m_progress = progress;
    redraw();
}

void LCRoundProgressView::setBgColor(const QColor &color)
{
    if (color == m_bgColor) return;
    m_bgColor = color;
    redraw();
}

void LCRoundProgressView::setProgressColor(const QColor &color)
{
    if (color == m_progressColor) return;
    m_progressColor = color;
    redraw();
}

void LCRoundProgressView::redraw()
{
    ++m_redraws;
    setNeedsDisplay();
}

void LCRoundProgressView::draw(QPainter &p, const QRectF &)
{
    // The width alone sets the diameter, so the disc fills a square view exactly.
    const double radius = bounds().width() / 2;
    const QPointF centre = bounds().center();
    const QRectF disc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_bgColor);
    p.drawEllipse(disc);
    const double share = std::clamp(double(m_progress), 0.0, 1.0);
    // At zero the background disc is the whole picture.
    if (share <= 0) return;
    // Qt counts angles counter-clockwise from three o'clock in 1/16 degrees: start at
    // twelve (90°) and run clockwise (negative span).
    QPainterPath sector(centre);
    // A share of 0.25 spans -90 degrees, from twelve to three o'clock.
    sector.arcTo(disc, 90, -360 * share);
    sector.closeSubpath();
    p.setBrush(m_progressColor);
    p.drawPath(sector);
}
