// Auto-read: a display link on the frame clock that moves the list by whole physical
// pixels, skipping frames for the slow grades. The offset is a real number throughout
// (a pixel is a third of a point on a scale-3 screen), so nothing rounds the motion into
// jumps.

#include "reader/containers/ReadScrollContainer.h"

#include "core/constants/AppConfig.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/application/window.h"
#include "reader/controllers/ReaderServices.h"

#include <cmath>

void ReadScrollContainer::startAutoRead()
{
    m_autoRead = true;
    if (m_autoReadTimer) {
        // A new speed applies to the running timer at once.
        startAutoReadTimer();
        return;
    }
    QPointer<ReadScrollContainer> self(this);
    fnd::dispatch::after(kAutoReadDelay, fnd::dispatch::Queue::Main, [self] {
        if (self) self->startAutoReadTimer();
    });
}

void ReadScrollContainer::stopAutoRead()
{
    m_autoRead = false;
    stopAutoReadTimer();
}

void ReadScrollContainer::stopAutoReadTimer()
{
    if (!m_autoReadTimer) return;
    m_autoReadTimer->setPaused(true);
    m_autoReadTimer->invalidate();
    m_autoReadTimer.reset();
    didPagingCompleted(true);
}

void ReadScrollContainer::startAutoReadTimer()
{
    if (!m_autoRead || !m_tableView) return;
    // Halves round away from zero.
    m_autoReadRateGrade =
        std::max<qint64>(1, std::lround(ReaderServices::current().app->autoReadRate()));
    kit::Window *window = view()->window();
    const double scale = window ? window->profile().scale : kit::DeviceProfile::current().scale;
    const double pixel = 1.0 / std::max(scale, 1.0);
    if (m_autoReadRateGrade <= 5) {
        m_autoReadUpdateInterval = 5 - m_autoReadRateGrade;
        m_autoReadUpdatePx = pixel;
    } else {
        m_autoReadUpdateInterval = 0;
        m_autoReadUpdatePx = double(m_autoReadRateGrade - 5) * pixel;
    }
    if (m_autoReadTimer) return;
    const kit::RefreshAutoFooter *footer = m_tableView->refreshFooter();
    m_autoReadPageH = view()->bounds().height() - (footer ? footer->frame().height() : 0) - 5.0;
    QPointer<ReadScrollContainer> self(this);
    m_autoReadTimer = std::make_unique<kit::DisplayLink>([self](kit::DisplayLink *) {
        if (self) self->autoReadTiming();
    });
    m_autoReadTimer->setPaused(true);
    m_autoReadTimer->setPaused(false);
}

void ReadScrollContainer::autoReadTiming()
{
    if (m_tableView->isTracking() || m_tableView->isDragging() || m_tableView->isDecelerating())
        return;
    const double y = m_tableView->contentOffset().y();
    // At the end of what is loaded it waits for the next chapter.
    if (!(y + m_autoReadPageH < m_tableView->contentSize().height())) return;
    if (m_autoReadUpdateInterval >= 1) {
        ++m_autoReadUpdateCounter;
        if (m_autoReadUpdateCounter % (m_autoReadUpdateInterval + 1) != 1) return;
    }
    m_tableView->setContentOffset(QPointF(0, y + m_autoReadUpdatePx));
    // A page reaching the middle of the screen is reported as a turn is, when it comes: the
    // position is saved and the header names the chapter on screen, the next one as soon as
    // it fills the screen.
    if (curIndexPath() != m_lastIndexPath) didPagingCompleted(true);
}
