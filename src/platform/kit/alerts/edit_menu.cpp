/*
 * Lays a bar of buttons with an arrow over a window, and draws a round magnified picture of
 * another view. showMenu measures the titles, fits the bar into the window and hangs one button
 * per item in it. g_menu is the only state the menu functions share: it names the bar shown now
 * and is cleared as soon as hiding begins. The loupe works apart from that: setTouchPoint moves it
 * and asks for a repaint, and draw renders the source afresh.
 */
#include "platform/kit/alerts/edit_menu.h"

#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/application/window.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kit {

namespace {

constexpr double kBarHeight = 36;
// Both the height of the arrow and half its width.
constexpr double kArrow = 7;
constexpr double kPadding = 14;

class MenuBar : public View
{
public:
    using View::View;
    // In the bar's own coordinates. Together with arrowDown it has to be set before the first
    // paint.
    double arrowX = 0;
    bool arrowDown = true;

protected:
    void draw(QPainter &p, const QRectF &) override
    {
        const QRectF body(0, arrowDown ? 0 : kArrow, bounds().width(), kBarHeight);
        QPainterPath path;
        path.addRoundedRect(body, 8, 8);
        QPolygonF arrow;
        if (arrowDown)
            arrow << QPointF(arrowX - kArrow, body.bottom()) << QPointF(arrowX, bounds().bottom())
                  << QPointF(arrowX + kArrow, body.bottom());
        else
            arrow << QPointF(arrowX - kArrow, kArrow) << QPointF(arrowX, 0)
                  << QPointF(arrowX + kArrow, kArrow);
        path.addPolygon(arrow);
        p.setRenderHint(QPainter::Antialiasing);
        // simplified() joins body and arrow into one outline, so the translucent fill covers them
        // as a single shape.
        p.fillPath(path.simplified(), QColor(30, 30, 32, 235));
    }
};

// The window may destroy the bar as its child; the guarded pointer then turns null and the menu
// counts as hidden.
QPointer<MenuBar> g_menu;

} // namespace

// The text is captured by value now, so a selection that changes while the menu is up does not
// change what is copied.
MenuItem EditMenu::copyItem(const QString &text, std::function<void()> after)
{
    return {QStringLiteral("拷贝"), [text, after] {
                Pasteboard::general().setString(text);
                if (after) after();
            }};
}

// The old menu goes first, so a call without items or without a window still hides it.
void EditMenu::showMenu(const QRectF &targetRect, View *inView, const std::vector<MenuItem> &items,
                        bool animated)
{
    hideMenu(false);
    Window *window = inView ? inView->window() : nullptr;
    if (!window || items.empty()) return;
    const QFont font = systemFont(14);
    const QFontMetricsF metrics(font);
    std::vector<double> widths;
    double total = 0;
    for (const MenuItem &item : items) {
        // Rounded up so that a title is not a fraction short: 25.3 becomes 26, and 54 with the
        // padding.
        widths.push_back(std::ceil(metrics.horizontalAdvance(item.title)) + 2 * kPadding);
        total += widths.back();
    }
    const QRectF target = inView->convertRect(targetRect, window);
    const QRectF area = window->bounds().adjusted(8, window->safeAreaInsets().top, -8, -8);
    // Needed for the clamp of x below as well: a total wider than the area would put its upper
    // bound under its lower one.
    total = std::min(total, area.width());
    const double height = kBarHeight + kArrow;
    const bool above = target.top() - height >= area.top();
    const double x = std::clamp(target.center().x() - total / 2, area.left(), area.right() - total);
    // Below the target but not past the bottom edge, so with no room on either side the bar covers
    // part of the target.
    const double y =
        above ? target.top() - height : std::min(target.bottom(), area.bottom() - height);
    auto *bar = new MenuBar(QRectF(x, y, total, height), window);
    bar->arrowDown = above;
    // Near a window edge the arrow stops 12 from the bar's end and may miss the target's centre:
    // with the bar at 8 and the centre at 10 it stands at 12, not 2.
    bar->arrowX = std::clamp(target.center().x() - x, 12.0, total - 12);
    double left = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        auto *b = new Button(Button::Custom, bar);
        b->setFrame(QRectF(left, above ? 0 : kArrow, widths[i], kBarHeight));
        b->setTitle(items[i].title);
        b->setTitleFont(font);
        b->setTitleColor(Qt::white);
        const auto action = items[i].action;
        // The menu is hidden before the action runs, so an action that shows a new menu does not
        // have it taken away again.
        b->addTarget(TouchUpInside, [action](Control *) {
            hideMenu(true);
            if (action) action();
        });
        left += widths[i];
        if (i + 1 < items.size()) {
            auto *line =
                new View(QRectF(left - 0.25, (above ? 0 : kArrow) + 8, 0.5, kBarHeight - 16), bar);
            line->setBackgroundColor(QColor(255, 255, 255, 70));
        }
    }
    g_menu = bar;
    bar->raise();
    bar->show();
    if (animated) {
        bar->setAlpha(0);
        animate(0.15, [bar] { bar->setAlpha(1); });
    }
}

void EditMenu::hideMenu(bool animated)
{
    if (!g_menu) return;
    QPointer<MenuBar> bar = g_menu;
    // Cleared before the fade: the menu counts as hidden from now on, and a new one can be shown
    // while the old bar is still fading. The local guarded pointer carries the old bar to its end.
    g_menu = nullptr;
    const auto gone = [bar](bool) {
        if (bar) {
            bar->hide();
            bar->deleteLater();
        }
    };
    if (animated)
        animate(
            0.15,
            [bar] {
                if (bar) bar->setAlpha(0);
            },
            gone);
    else
        gone(true);
}

bool EditMenu::isMenuVisible()
{
    return g_menu != nullptr;
}

View *EditMenu::menuView()
{
    return g_menu;
}

LoupeView::LoupeView(View *source, View *overlay)
    : View(QRectF(0, 0, kSize, kSize), overlay), m_source(source)
{
    setCornerRadius(kSize / 2);
    setClipsToBounds(true);
    setBorder(1, QColor(160, 160, 160));
    setUserInteractionEnabled(false);
}

// The loupe's centre goes 99.6 above the point, which leaves its lower edge 39.6 above the finger.
void LoupeView::setTouchPoint(const QPointF &point)
{
    m_touch = point;
    setCenter(QPointF(point.x(), point.y() - kCenterOffsetY));
    update();
}

void LoupeView::draw(QPainter &p, const QRectF &)
{
    // The loupe may lie on the view it magnifies: it draws nothing inside its own picture.
    static bool drawing = false;
    if (!m_source || drawing) return;
    drawing = true;
    const QPointF at = superview() ? superview()->convertPoint(m_touch, m_source) : m_touch;
    const double half = kSize / 2 / kMagnification;
    // A radius of 60 at 1.5 times shows 40 points to each side of the touch, 80 across. The
    // rectangle is rounded outwards to whole pixels, so nothing is missing at the rim.
    const QRect region = QRectF(at.x() - half, at.y() - half, 2 * half, 2 * half).toAlignedRect();
    // Drawn at the magnified device scale, so the letters stay sharp in the loupe.
    const double scale = DeviceProfile::current().scale * kMagnification;
    QImage area((QSizeF(region.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    area.setDevicePixelRatio(scale);
    area.fill(Qt::white);
    m_source->render(&area, QPoint(), QRegion(region), QWidget::DrawChildren);
    drawing = false;
    p.fillRect(bounds(), Qt::white);
    // Read from the last step back: the touched point moves to the origin, is magnified there and
    // lands in the loupe's middle. A point 10 to its right appears 15 to the right. The picture is
    // drawn at the rounded region, so the rounding does not shift it.
    p.translate(kSize / 2, kSize / 2);
    p.scale(kMagnification, kMagnification);
    p.translate(-at);
    p.drawImage(QRectF(region), area);
}

} // namespace kit
