/*
 * Turns an anchor and a content size into a pop-over's rectangle and arrow direction. One call
 * resolves the anchor, measures the room on its four sides, takes the first permitted side that
 * fits or else the roomiest, and shrinks the content to the room there. The anchor and direction
 * are stored, so their getters describe the latest call.
 */
#include "platform/kit/alerts/popover.h"

#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/view_controller.h"

namespace kit {

namespace {
constexpr double kArrow = 13;
constexpr double kMargin = 10;
} // namespace

QRectF PopoverPresentationController::place(const QSizeF &content, const QRectF &area)
{
    if (barButtonItem && barButtonItem->view())
        m_anchor = barButtonItem->view()->convertRect(barButtonItem->view()->bounds(), nullptr);
    else if (sourceView)
        m_anchor = sourceView->convertRect(sourceRect, nullptr);
    else
        m_anchor = QRectF(area.center(), QSizeF(0, 0));

    const QRectF a = m_anchor;
    // This cap keeps the lower bound in clampX at or below the upper one, which std::clamp
    // requires.
    const double w = std::min(content.width(), area.width() - 2 * kMargin);
    auto clampX = [&](double x) {
        return std::clamp(x, area.left() + kMargin, area.right() - kMargin - w);
    };
    auto clampY = [&](double y, double h) {
        return std::clamp(y, area.top() + kMargin, area.bottom() - kMargin - h);
    };
    // Room is what the arrow and the margin leave on a side; it is negative when the anchor lies
    // too near that edge.
    const double below = area.bottom() - kMargin - (a.bottom() + kArrow);
    const double above = a.top() - kArrow - (area.top() + kMargin);
    const double right = area.right() - kMargin - (a.right() + kArrow);
    const double left = a.left() - kArrow - (area.left() + kMargin);
    struct Option
    {
        int dir;
        double room;
    };
    // The order is the preference. The arrow points at the anchor, so ArrowUp means content below
    // it.
    const Option options[] = {
        {ArrowUp, below}, {ArrowDown, above}, {ArrowLeft, right}, {ArrowRight, left}};
    const Option *pick = nullptr;
    for (const Option &o : options) {
        const bool vertical = o.dir == ArrowUp || o.dir == ArrowDown;
        const double need = vertical ? content.height() : content.width();
        // Only the size along the arrow is tested. With a height of 500, 300 points below and 600
        // above, ArrowDown is picked.
        if ((permittedArrowDirections & o.dir) && o.room >= need) {
            pick = &o;
            break;
        }
    }
    // Nothing fits: the strict comparison keeps the earlier side when two have equal room.
    if (!pick) {
        for (const Option &o : options) {
            if ((permittedArrowDirections & o.dir) && (!pick || o.room > pick->room)) pick = &o;
        }
    }
    m_arrow = pick ? pick->dir : ArrowUp;
    // No pick means that the mask permits none of the four directions; the content then goes below
    // the anchor.
    const double room = pick ? std::max(0.0, pick->room) : area.height();
    switch (m_arrow) {
    case ArrowDown: {
        const double h = std::min(content.height(), room);
        return QRectF(clampX(a.center().x() - w / 2), a.top() - kArrow - h, w, h);
    }
    case ArrowLeft: {
        const double h = std::min(content.height(), area.height() - 2 * kMargin);
        const double cw = std::min(w, room);
        return QRectF(a.right() + kArrow, clampY(a.center().y() - h / 2, h), cw, h);
    }
    case ArrowRight: {
        const double h = std::min(content.height(), area.height() - 2 * kMargin);
        const double cw = std::min(w, room);
        return QRectF(a.left() - kArrow - cw, clampY(a.center().y() - h / 2, h), cw, h);
    }
    default: {
        const double h = std::min(content.height(), room);
        return QRectF(clampX(a.center().x() - w / 2), a.bottom() + kArrow, w, h);
    }
    }
}

} // namespace kit
