#pragma once
// A row of round swatches that may be wider than the list: it scrolls across by a drag and by
// the mouse wheel (a plain wheel turns up and down, and across is the only way this row
// moves; at its end the list takes the wheel again), and it fades out at an edge past which
// more swatches lie, so that a swatch cut by the edge reads as "more this way" rather than
// as a drawing cut short.
//
// Main thread only.

#include "platform/kit/lists/scroll_view.h"

namespace readerui {

class SwatchStrip : public kit::ScrollView
{
public:
    // fade: the colour the edges fade into, the list's background.
    SwatchStrip(const QRectF &frame, const QColor &fade);

    // Whether an edge fades out (more swatches lie past it).
    bool fadesLeft() const;
    bool fadesRight() const;

protected:
    void contentOffsetChanged() override;
    void layoutSubviews() override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeFades();

    kit::View *m_fadeLeft;
    kit::View *m_fadeRight;
};

} // namespace readerui
