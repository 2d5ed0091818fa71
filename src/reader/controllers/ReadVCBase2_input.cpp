// The keyboard and the mouse wheel, as a desktop reader takes them: arrows, Page Up/Down
// and space turn pages (in scroll mode they move a screen), Escape shows or hides the bars;
// a wheel turns a page per notch over the pages, while a scroll list scrolls by itself and the
// bars and sheets over the pages keep the wheel from them.

#include "platform/kit/alerts/popover_menu.h"
#include "reader/containers/ReadPageContainer.h"
#include "reader/controllers/ReadVCBase2.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// Wheel travel for one page: a notch of a mouse wheel, or this much of a touchpad's pixels.
constexpr double kNotch = 120;
constexpr double kTouchpadPage = 80;

} // namespace

bool ReadVCBase2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewIfLoaded()) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (onKey(key->key(), key->modifiers())) {
                key->accept();
                return true;
            }
        } else if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // A bar or a panel over the pages takes the wheel: the pages behind stay.
            if (overBars(wheel->position())) {
                wheel->accept();
                return true;
            }
            if (onWheel(wheel->angleDelta(), wheel->pixelDelta())) {
                wheel->accept();
                return true;
            }
        }
    }
    return ReadVCBase1::eventFilter(watched, event);
}

bool ReadVCBase2::overBars(const QPointF &pos) const
{
    if (m_toolBarHidden) return false;
    for (kit::View *bar :
         {m_toolBarBottom.data(), m_toolBarHeader.data(), m_toolBarPageSlider.data(),
          m_toolBarSpeaker.data(), m_toolBarAutoRead.data(), m_toolBarSetting.data()}) {
        if (bar && !bar->hidden() && bar->frame().contains(pos)) return true;
    }
    return false;
}

bool ReadVCBase2::reversed() const
{
    const ReadPageContainer *pages = pagedContainer();
    return pages && pages->reverse();
}

bool ReadVCBase2::onKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key) {
    case Qt::Key_Escape:
        // An open menu is the window's to close.
        if (kit::PopoverMenu::current()) return false;
        changeToolBar();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Left:
        turnPage((key == Qt::Key_Right) != reversed());
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        turnPage(true);
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        turnPage(false);
        return true;
    case Qt::Key_Space:
        turnPage(!(modifiers & Qt::ShiftModifier));
        return true;
    default:
        return false;
    }
}

bool ReadVCBase2::onWheel(const QPoint &angleDelta, const QPoint &pixelDelta)
{
    // A scroll list takes its own wheel steps; what reaches here went past its ends.
    ReadPageContainer *pages = pagedContainer();
    if (!pages) return false;
    const bool pixels = !pixelDelta.isNull();
    const QPoint d = pixels ? pixelDelta : angleDelta;
    // A sideways step moves the pages as a drag that way would.
    const double step = d.y() != 0 ? d.y() : (reversed() ? -d.x() : d.x());
    if (step == 0) return false;
    // A turn under way takes no further step (a touchpad sends many).
    if (pages->isTurning()) {
        m_wheelRest = 0;
        return true;
    }
    m_wheelRest += step;
    const double page = pixels ? kTouchpadPage : kNotch;
    if (std::abs(m_wheelRest) >= page) {
        const bool next = m_wheelRest < 0;
        m_wheelRest = 0;
        turnPage(next);
    }
    return true;
}

void ReadVCBase2::turnPage(bool next)
{
    if (!toolBarHidden()) hideToolBar();
    if (ReadPageContainerProtocol *container = pageContainer()) container->gotoNextPage(next);
}
