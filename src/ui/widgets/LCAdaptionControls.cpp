/*
 * Sets a label's text, measures it wrapped at a fixed width and resizes the frame around the edge
 * or centre its alignment names.
 */
#include "ui/widgets/LCAdaptionControls.h"

#include <QFontMetricsF>

namespace {

// Measured over line fragments in a box 500 points wide and as high as the label.
constexpr double kMeasureWidth = 500;

} // namespace

void LCAdaptionControl_Label::setText(const QString &text)
{
    kit::Label::setText(text);
    const QRectF old = frame();
    const QFontMetricsF metrics(font());
    const QRectF used = metrics.boundingRect(QRectF(0, 0, kMeasureWidth, old.height()),
                                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    const QSizeF size(used.width() + m_fWidthOffset, used.height());
    QRectF next(old.topLeft(), size);
    const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
    if (h == Qt::AlignLeft)
        next.moveTopLeft(old.topLeft());
    else if (h == Qt::AlignHCenter)
        next.moveCenter(old.center());
    else if (h == Qt::AlignRight)
        next.moveTopRight(old.topRight());
    else
        return;
    // Text 80 wide with an offset of 10 gives 90: right-aligned with its right edge at 200, the
    // label now starts at 110. Other alignments returned above with the frame unchanged.
    setFrame(next);
}
