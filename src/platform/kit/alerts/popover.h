#pragma once
// Where a pop-over stands: anchored at a bar item's view or at a rectangle of a source view,
// with an arrow in one of the permitted directions. Pads show pop-overs; phones show the
// controller as a sheet instead.

#include <QPointer>
#include <QRectF>

#include <functional>

namespace kit {

class View;
class BarButtonItem;
class ViewController;

enum ArrowDirection {
    ArrowUp = 1,
    ArrowDown = 2,
    ArrowLeft = 4,
    ArrowRight = 8,
    ArrowAny = 15,
};

class PopoverPresentationController
{
public:
    explicit PopoverPresentationController(ViewController *presented) : m_presented(presented) {}

    QPointer<View> sourceView;
    QRectF sourceRect;
    BarButtonItem *barButtonItem = nullptr;
    int permittedArrowDirections = ArrowAny;
    // Phones show a pop-over as a sheet unless this is off.
    bool adaptsToSheetWhenCompact = true;
    // A tap outside closed the pop-over (action sheets run their cancel handler here).
    std::function<void()> dismissedByOutsideTap;

    // The anchor in window points, resolved when the pop-over is shown.
    QRectF anchorRect() const { return m_anchor; }
    int arrowDirection() const { return m_arrow; }
    // Resolves the anchor and places content of a size inside a window area.
    QRectF place(const QSizeF &content, const QRectF &area);

private:
    ViewController *m_presented;
    QRectF m_anchor;
    int m_arrow = 0;
};

} // namespace kit
