/*
 * Lays a clear layer over the host and puts a panel with one button per title next to the sender.
 * The constructor does all the placing and wiring, so done and dismissed are set afterwards by the
 * caller. A row or a tap on the layer ends in finish, which removes the menu and then runs at most
 * one of the two callbacks.
 */
#include "reader/controllers/ReadPopMenu.h"

#include "platform/kit/controls.h"
#include "platform/kit/gesture.h"

#include <algorithm>

namespace {

QColor white(double level, double alpha = 1) { return QColor::fromRgbF(level, level, level, alpha); }

} // namespace

ReadPopMenu::ReadPopMenu(kit::View *host, kit::View *sender, const QStringList &titles, double menuWidth,
                         const QString &sourceType)
    : kit::View(host->bounds(), host)
{
    const bool light = sourceType == QStringLiteral("audio");
    const QColor background = light ? white(0.984422) : white(0.164724);
    const QColor text = light ? white(0.4) : white(0.64);
    const QColor separator = light ? white(0.592222, 0.5) : white(0.05883, 0.5);

    const double width = menuWidth > 10 ? menuWidth : kDefaultWidth;
    const double height = kRowHeight * titles.size();
    // Without a sender the panel is placed from the middle of the layer.
    const QRectF anchor = sender ? sender->convertRect(sender->bounds(), host) : QRectF(bounds().center(), QSizeF());
    const QRectF area = bounds().adjusted(8, 8, -8, -8);
    // Centred on the sender but kept 8 points inside the layer: at a layer width of 400 and a
    // panel width of 120, a sender centred at 380 gives 320, which is clamped to 272. The inner
    // max keeps the upper limit from falling below the lower one, which std::clamp does not allow.
    const double x = std::clamp(anchor.center().x() - width / 2, area.left(), std::max(area.left(), area.right() - width));
    double y = anchor.bottom() + 4;
    if (y + height > area.bottom())
        y = std::max(area.top(), anchor.top() - 4 - height);

    m_panel = new kit::View(QRectF(x, y, width, height), this);
    m_panel->setBackgroundColor(background);
    m_panel->setCornerRadius(4);
    m_panel->setBorder(1, separator);
    m_panel->setClipsToBounds(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto *row = new kit::Button(kit::Button::Custom, m_panel);
        row->setFrame(QRectF(0, i * kRowHeight, width, kRowHeight));
        row->setTitle(titles.at(i));
        row->setTitleColor(text);
        row->setTag(i);
        row->addTarget(kit::TouchUpInside, [this, i](kit::Control *) { finish(i); });
        if (i > 0) {
            auto *line = new kit::View(QRectF(0, i * kRowHeight, width, 0.5), m_panel);
            line->setBackgroundColor(separator);
        }
    }
    addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer *) { finish(-1); }));
}

// Either callback may be unset.
void ReadPopMenu::finish(int index)
{
    // The callbacks may open screens; the menu is gone before they run.
    auto chosen = std::move(done);
    auto closed = std::move(dismissed);
    setHidden(true);
    removeFromSuperview();
    deleteLater();
    if (index >= 0 && chosen)
        chosen(index);
    else if (index < 0 && closed)
        closed();
}
