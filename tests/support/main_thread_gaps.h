#pragma once
// How long the main thread went without serving its event loop: a timer asks to run every
// millisecond, and the longest wait between two of its runs is the longest time the window
// could not paint or answer input. A figure for a person to read (tests print it); no test
// asserts it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace testsupport {

class MainThreadGaps
{
public:
    MainThreadGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start(1);
    }
    // The longest gap so far, in milliseconds, the one still open included.
    double longestMs() const
    {
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace testsupport
