/*
 * Builds a menu as a layer over the whole window, holding one panel of rows placed against the
 * sender. A guarded global pointer follows the latest layer, and showing a new menu closes the one
 * before it. Row choices, taps outside and dismiss() all end in the layer's close(), which takes
 * effect once. A chosen row closes the menu and then reports its index; only a tap outside the
 * panel runs the dismissed handler.
 */
#include "platform/kit/alerts/popover_menu.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/application/window.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr double kArrow = 8;
constexpr double kMargin = 8;
// A row's title keeps this far from its left edge (after any icon) and from its right edge.
constexpr double kTitleLeft = 14;
constexpr double kTitleRight = 10;
constexpr double kIconGap = 10;
constexpr int kTitleSize = 15;

class MenuLayer;
// Becomes null when the layer is destroyed. Between close() and the deferred deletion it still
// points at a hidden layer, which is why current() checks visibility too.
QPointer<MenuLayer> g_current;

// The menu panel with its arrow: drawn as one path so the arrow joins the body.
class MenuPanel : public View
{
public:
    using View::View;
    // The tip's position in the panel's own coordinates, not the window's.
    double arrowX = 0;
    bool arrowUp = true;
    QColor fill;
    QColor border;

protected:
    void draw(QPainter &p, const QRectF &) override
    {
        const QRectF body =
            arrowUp ? bounds().adjusted(0, kArrow, 0, 0) : bounds().adjusted(0, 0, 0, -kArrow);
        QPainterPath path;
        path.addRoundedRect(body, 6, 6);
        QPolygonF arrow;
        if (arrowUp)
            arrow << QPointF(arrowX - kArrow, kArrow) << QPointF(arrowX, 0)
                  << QPointF(arrowX + kArrow, kArrow);
        else
            arrow << QPointF(arrowX - kArrow, body.bottom()) << QPointF(arrowX, bounds().bottom())
                  << QPointF(arrowX + kArrow, body.bottom());
        path.addPolygon(arrow);
        p.setRenderHint(QPainter::Antialiasing);
        // Merging the two shapes removes the edge they share, which the border would otherwise
        // draw as a line across the arrow's base.
        const QPainterPath outline = path.simplified();
        p.fillPath(outline, fill);
        if (border.isValid()) p.strokePath(outline, QPen(border, 1));
    }
};

// One row: the icon at the left, the title after it; lit while pressed.
class MenuRow : public Control
{
public:
    using Control::Control;
    QString title;
    QImage icon;
    // Width kept for an icon, so that titles form one column when some rows have none.
    double iconColumn = 0;
    QColor color;
    bool centred = false;

protected:
    void draw(QPainter &p, const QRectF &) override
    {
        if (isHighlighted()) p.fillRect(bounds(), QColor(255, 255, 255, 40));
        double x = kTitleLeft;
        if (!icon.isNull()) {
            const QSizeF size = icon.deviceIndependentSize();
            p.drawImage(QPointF(x, (bounds().height() - size.height()) / 2), icon);
        }
        // The start of the title depends on the column common to the rows, not on this row's icon.
        // With a 20-point column it is 14 + 20 + 10 = 44, even in a row without an icon.
        if (iconColumn > 0) x += iconColumn + kIconGap;
        p.setPen(color);
        p.setFont(systemFont(kTitleSize));
        const QRectF area(x, 0, bounds().width() - x - kTitleRight, bounds().height());
        p.drawText(area, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(title, Qt::ElideRight, int(area.width())));
    }
};

// Covers the window: a tap outside the panel closes the menu.
class MenuLayer : public View
{
public:
    MenuLayer(Window *window, std::function<void()> dismissed)
        : View(window->bounds(), window), m_dismissed(std::move(dismissed))
    {
        setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer *g) {
            if (g->state() != GestureRecognizer::Ended) return;
            // The panel is a child of the layer, so its frame and the tap's location are both in
            // the layer's coordinates. Taps on the panel are left to the rows.
            if (panel && panel->frame().contains(g->locationInView(this))) return;
            close(true);
        }));
    }
    void close(bool outside)
    {
        // A second call while the deletion is pending does nothing, so the handler cannot run
        // twice.
        if (m_closed) return;
        m_closed = true;
        auto dismissed = std::move(m_dismissed);
        hide();
        // Deletion waits for the event loop because close() is called from the layer's own gesture
        // handler or from a row's action; deleting at once would destroy objects whose code is
        // still running.
        deleteLater();
        if (outside && dismissed) dismissed();
    }
    MenuPanel *panel = nullptr;

private:
    std::function<void()> m_dismissed;
    bool m_closed = false;
};

} // namespace

// Answers null, leaving an open menu as it was, when the sender is null or in no window, or when
// there are no titles. Otherwise the earlier menu is closed first, without running its dismissed
// handler.
View *PopoverMenu::showForSender(View *sender, const QStringList &titles,
                                 const std::vector<QImage> &images, std::function<void(int)> done,
                                 std::function<void()> dismissed, const PopoverMenuConfig &config)
{
    Window *window = sender ? sender->window() : nullptr;
    if (!window || titles.isEmpty()) return nullptr;
    dismiss();
    auto *layer = new MenuLayer(window, std::move(dismissed));
    g_current = layer;
    double iconColumn = 0;
    for (const QImage &image : images)
        iconColumn =
            std::max(iconColumn, image.isNull() ? 0.0 : image.deviceIndependentSize().width());
    // As wide as asked, or as its longest title needs (with a point to spare for the rounding
    // of the drawn width), as far as the window allows.
    const QFontMetrics metrics(systemFont(kTitleSize));
    int longest = 0;
    for (const QString &title : titles)
        longest = std::max(longest, metrics.horizontalAdvance(title));
    // A longest title of 100 points without icons needs 14 + 100 + 10 + 1 = 125, which beats the
    // default least width of 120.
    const double needed =
        kTitleLeft + (iconColumn > 0 ? iconColumn + kIconGap : 0) + longest + kTitleRight + 1;
    const double width = std::min(std::max(config.menuWidth, std::ceil(needed)),
                                  window->bounds().width() - 2 * kMargin);
    const QRectF anchor = sender->convertRect(sender->bounds(), window);
    const double height = titles.size() * config.rowHeight + kArrow;
    // Below is taken when the menu fits there, and also when it fits on neither side. Three
    // default rows need 3 * 44 + 8 = 140 points: in a window 600 high, an anchor ending at 500
    // would need 648, so the menu goes above if the anchor's top is at 148 or lower down.
    const bool below = anchor.bottom() + height + kMargin <= window->bounds().height() ||
                       anchor.top() - height < kMargin;
    double x = anchor.center().x() - width / 2;
    x = std::max(kMargin, std::min(x, window->bounds().width() - width - kMargin));
    const double y = below ? anchor.bottom() : anchor.top() - height;
    auto *panel = new MenuPanel(QRectF(x, y, width, height), layer);
    panel->arrowUp = below;
    panel->fill = config.backgroundColor;
    panel->border = config.borderColor;
    // The tip follows the anchor's centre even when the margins pushed the panel sideways, but
    // stays 12 points from either side so that its 8-point half base remains on the panel.
    panel->arrowX = std::clamp(anchor.center().x() - x, 12.0, width - 12);
    layer->panel = panel;
    // An arrow on top pushes the rows down by its height; otherwise it takes the last points of
    // the panel.
    const double top = below ? kArrow : 0;
    for (int i = 0; i < titles.size(); ++i) {
        auto *row =
            new MenuRow(QRectF(0, top + i * config.rowHeight, width, config.rowHeight), panel);
        row->title = titles[i];
        row->color = config.textColor;
        row->centred = config.centredText;
        // The images may be fewer than the titles; the rows past their end simply have no icon.
        if (size_t(i) < images.size()) row->icon = images[size_t(i)];
        row->iconColumn = iconColumn;
        // Closing comes before the handler, so the handler may show another menu. The captured
        // layer is still valid here, since close() only schedules its deletion.
        row->addTarget(TouchUpInside, [layer, done, i](Control *) {
            layer->close(false);
            if (done) done(i);
        });
        if (i > 0) {
            const double inset = config.separatorInset;
            auto *line =
                new View(QRectF(inset, top + i * config.rowHeight, width - 2 * inset, 0.5), panel);
            line->setBackgroundColor(config.separatorColor);
        }
    }
    layer->raise();
    layer->show();
    return panel;
}

View *PopoverMenu::current()
{
    return g_current && g_current->isVisible() ? g_current->panel : nullptr;
}

// Closes without running the dismissed handler, which is kept for taps outside; does nothing when
// no menu is left.
void PopoverMenu::dismiss()
{
    if (g_current) g_current->close(false);
}

} // namespace kit
