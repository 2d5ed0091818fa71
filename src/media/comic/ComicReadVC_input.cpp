// The comic reader's keys, wheel and tap zones, as the text reader has them.

#include "media/comic/ComicReadVC.h"

#include "platform/foundation/user_defaults.h"
#include "platform/kit/gesture.h"
#include "platform/kit/popover_menu.h"
#include "reader/containers/ReadPageContainerProtocol.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/TextReadVC2.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// Wheel travel for one page: a notch of a mouse wheel, or this much of a touchpad's pixels.
constexpr double kNotch = 120;
constexpr double kTouchpadPage = 80;

} // namespace

bool ComicReadVC::reversed() const
{
    return m_pageContainerA && m_pageContainerA->reverse();
}

void ComicReadVC::onTapGestureEvent(kit::GestureRecognizer *tap)
{
    if (!toolBarHidden()) {
        hideToolBar();
        return;
    }
    // The zones the person laid out for reading, the text reader's.
    const std::vector<int> types = TextReadVC2::zoomTypesFromSetting(
        ReaderServices::current().defaults->string(QStringLiteral("tr_touchZoomType")));
    const QSizeF size = view()->bounds().size();
    QPointF at = tap->locationInView(view());
    if (reversed()) at.setX(size.width() - at.x());
    const int zone = TextReadVC2::zoneAt(TextReadVC2::zoomRectsBySize(size), at);
    if (zone < 0 || size_t(zone) >= types.size()) return;
    switch (types[size_t(zone)]) {
    case TextReadVC2::ZoneMenu:
        changeToolBar();
        break;
    case TextReadVC2::ZonePrevious:
        turnPage(false);
        break;
    case TextReadVC2::ZoneNext:
        turnPage(true);
        break;
    default:
        break;
    }
}

bool ComicReadVC::eventFilter(QObject *watched, QEvent *event)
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
            if (onWheel(wheel->angleDelta(), wheel->pixelDelta())) {
                wheel->accept();
                return true;
            }
        }
    }
    return ReadVCBase2::eventFilter(watched, event);
}

bool ComicReadVC::onKey(int key, Qt::KeyboardModifiers modifiers)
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

bool ComicReadVC::onWheel(const QPoint &angleDelta, const QPoint &pixelDelta)
{
    // The strip takes its own wheel steps; what reaches here went past its ends.
    if (!m_pageContainerA) return false;
    const bool pixels = !pixelDelta.isNull();
    const QPoint d = pixels ? pixelDelta : angleDelta;
    // A sideways step moves the pages as a drag that way would.
    const double step = d.y() != 0 ? d.y() : (reversed() ? -d.x() : d.x());
    if (step == 0) return false;
    // A turn under way takes no further step (a touchpad sends many).
    if (m_pageContainerA->isTurning()) {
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

void ComicReadVC::turnPage(bool next)
{
    if (!toolBarHidden()) hideToolBar();
    if (ReadPageContainerProtocol *container = pageContainer()) container->gotoNextPage(next);
}
