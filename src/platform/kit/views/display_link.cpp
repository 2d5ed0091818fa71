/*
 * Calls subscribers once per frame with that frame's time, either from a Qt timer or by manual
 * steps. The first subscriber starts the ticking and removing the last one stops it. A DisplayLink
 * binds to the clock that is current when it attaches and stays with it until it detaches, so a
 * stepped clock has to be installed before the links it drives are created or resumed. Nothing
 * here locks, so clocks and links belong on one thread.
 */
#include "platform/kit/views/display_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <set>
#include <vector>

namespace kit {

namespace {
FrameClock *g_installed = nullptr;
// The first clock's constructor builds this set, so it is destroyed after the static timer clock,
// whose destructor still erases from it.
std::set<const FrameClock *> &liveClocks()
{
    static std::set<const FrameClock *> clocks;
    return clocks;
}
} // namespace

FrameClock::FrameClock()
{
    liveClocks().insert(this);
}

bool FrameClock::isAlive(const FrameClock *clock)
{
    return liveClocks().count(clock) > 0;
}

FrameClock::~FrameClock()
{
    liveClocks().erase(this);
    if (g_installed == this) g_installed = nullptr;
}

FrameClock &FrameClock::current()
{
    if (g_installed) return *g_installed;
    static TimerFrameClock real;
    return real;
}

void FrameClock::setCurrent(FrameClock *clock)
{
    g_installed = clock;
}

quint64 FrameClock::add(std::function<void(double)> fn)
{
    const bool first = m_subscribers.empty();
    const quint64 id = m_next++;
    m_subscribers.emplace(id, std::move(fn));
    if (first) startTicking();
    return id;
}

void FrameClock::remove(quint64 id)
{
    if (m_subscribers.erase(id) && m_subscribers.empty()) stopTicking();
}

void FrameClock::tick(double time)
{
    m_frameTime = time;
    std::vector<quint64> ids;
    ids.reserve(m_subscribers.size());
    for (const auto &entry : m_subscribers)
        ids.push_back(entry.first);
    for (quint64 id : ids) {
        auto it = m_subscribers.find(id); // a callback may remove others
        if (it == m_subscribers.end()) continue;
        // The copy keeps the closure alive while it runs, even if it removes its own entry.
        auto fn = it->second; // and itself
        fn(time);
    }
}

TimerFrameClock::TimerFrameClock() : m_elapsed(new QElapsedTimer)
{
    m_elapsed->start();
}

TimerFrameClock::~TimerFrameClock()
{
    delete m_elapsed;
}

double TimerFrameClock::now() const
{
    return double(m_elapsed->nsecsElapsed()) / 1e9;
}

void TimerFrameClock::startTicking()
{
    if (!m_timer) {
        m_timer = new QTimer(QCoreApplication::instance());
        m_timer->setTimerType(Qt::PreciseTimer);
        // 16.67 ms truncates to 16, so subscribers should rely on the measured time they receive,
        // not on counting ticks.
        m_timer->setInterval(int(kFrameInterval * 1000));
        QObject::connect(m_timer, &QTimer::timeout, [this] { tick(now()); });
    }
    m_timer->start();
}

void TimerFrameClock::stopTicking()
{
    if (m_timer) m_timer->stop();
}

SteppedFrameClock::SteppedFrameClock() : m_previous(g_installed)
{
    setCurrent(this);
}

SteppedFrameClock::~SteppedFrameClock()
{
    setCurrent(m_previous);
}

void SteppedFrameClock::step(int frames)
{
    for (int i = 0; i < frames; ++i) {
        m_now += kFrameInterval;
        tick(m_now);
        // Work posted during a frame is delivered before the next one starts.
        QCoreApplication::sendPostedEvents();
    }
}

int SteppedFrameClock::settle(int maxFrames)
{
    int n = 0;
    while (hasSubscribers() && n < maxFrames) {
        step();
        ++n;
    }
    return n;
}

DisplayLink::DisplayLink(std::function<void(DisplayLink *)> target) : m_target(std::move(target))
{
    attach();
}

DisplayLink::~DisplayLink()
{
    detach();
}

void DisplayLink::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        detach();
    else
        attach();
}

void DisplayLink::invalidate()
{
    m_valid = false;
    detach();
    m_target = {};
}

void DisplayLink::attach()
{
    // A nonzero m_id means already attached, so resuming twice does not subscribe twice.
    if (!m_valid || m_paused || m_id) return;
    m_clock = &FrameClock::current();
    m_id = m_clock->add([this](double t) {
        m_timestamp = t;
        if (m_target) m_target(this);
    });
}

void DisplayLink::detach()
{
    // The clock may have been destroyed first, so its address is looked up before it is
    // dereferenced.
    if (m_id && FrameClock::isAlive(m_clock)) m_clock->remove(m_id);
    m_id = 0;
    m_clock = nullptr;
}

} // namespace kit
