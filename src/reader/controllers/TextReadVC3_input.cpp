// The keyboard and the mouse wheel, as a desktop reader takes them: arrows, Page Up/Down
// and space turn pages (in scroll mode they move a screen), Escape shows or hides the bars;
// a wheel turns a page per notch over the pages, while the scroll list scrolls by itself.

#include "reader/controllers/TextReadVC3.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// Wheel travel for one page: a notch of a mouse wheel, or this much of a touchpad's pixels.
constexpr double kNotch = 120;
constexpr double kTouchpadPage = 80;

} // namespace

bool TextReadVC3::eventFilter(QObject *watched, QEvent *event)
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
    return TextReadVC2::eventFilter(watched, event);
}

bool TextReadVC3::onKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key) {
    case Qt::Key_Escape:
        changeToolBar();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        turnPage(true);
        return true;
    case Qt::Key_Left:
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

bool TextReadVC3::onWheel(const QPoint &angleDelta, const QPoint &pixelDelta)
{
    // The scroll list takes its own wheel steps; what reaches here went past its ends.
    if (!pageContainerA()) return false;
    const bool pixels = !pixelDelta.isNull();
    const QPoint d = pixels ? pixelDelta : angleDelta;
    const double step = d.y() != 0 ? d.y() : d.x();
    if (step == 0) return false;
    // A turn under way takes no further step (a touchpad sends many).
    if (pageContainerA()->isTurning()) {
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

void TextReadVC3::turnPage(bool next)
{
    if (!toolBarHidden()) hideToolBar();
    if (ReadPageContainerProtocol *container = pageContainer()) container->gotoNextPage(next);
}
