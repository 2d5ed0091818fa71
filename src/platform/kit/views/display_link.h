#pragma once
// Frame-driven work: a frame clock ticks once per screen refresh on the main loop and a
// display link calls back on each tick. Scroll kinetics, smooth wheel steps and refresh
// animations all run on the same clock, so a test installs a SteppedFrameClock and moves
// time frame by frame, without sleeping.

#include <QPointer>

#include <functional>
#include <map>

class QElapsedTimer;
class QTimer;

namespace kit {

class FrameClock
{
public:
    static constexpr double kFrameInterval = 1.0 / 60.0;

    FrameClock();
    virtual ~FrameClock();
    // Whether a clock is still alive (subscribers detach safely from one that went away).
    static bool isAlive(const FrameClock *clock);
    // The clock in force: the timer-driven one unless a test installed another.
    static FrameClock &current();
    // Installs a clock (nullptr restores the timer-driven one). The caller keeps ownership.
    static void setCurrent(FrameClock *clock);

    // Seconds on a monotonic scale; between ticks it still moves for the real clock.
    virtual double now() const = 0;
    // Time of the latest tick.
    double frameTime() const { return m_frameTime; }

    // Calls fn(frameTime) on every tick until removed. Answers an id for remove().
    quint64 add(std::function<void(double)> fn);
    void remove(quint64 id);
    bool hasSubscribers() const { return !m_subscribers.empty(); }

protected:
    // Runs the subscribers of one frame (those added during a frame start on the next).
    void tick(double time);
    virtual void startTicking() = 0;
    virtual void stopTicking() = 0;

private:
    std::map<quint64, std::function<void(double)>> m_subscribers;
    quint64 m_next = 1;
    double m_frameTime = 0;
};

// Ticks from a precise timer on the main loop, only while someone listens.
class TimerFrameClock final : public FrameClock
{
public:
    TimerFrameClock();
    ~TimerFrameClock() override;
    double now() const override;

protected:
    void startTicking() override;
    void stopTicking() override;

private:
    QElapsedTimer *m_elapsed;
    QPointer<QTimer> m_timer;
};

// Ticks only when a test steps it; installs itself for its lifetime.
class SteppedFrameClock final : public FrameClock
{
public:
    SteppedFrameClock();
    ~SteppedFrameClock() override;
    double now() const override { return m_now; }
    void step(int frames = 1);
    // Steps while anything listens, at most maxFrames; answers the frames stepped.
    int settle(int maxFrames = 3000);

protected:
    void startTicking() override {}
    void stopTicking() override {}

private:
    double m_now = 1000;
    FrameClock *m_previous;
};

// Calls its target once per frame of the current clock while not paused.
class DisplayLink
{
public:
    explicit DisplayLink(std::function<void(DisplayLink *)> target);
    ~DisplayLink();
    DisplayLink(const DisplayLink &) = delete;
    DisplayLink &operator=(const DisplayLink &) = delete;

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // Stops for good: the target is never called again.
    void invalidate();
    bool isValid() const { return m_valid; }
    // Time of the current frame and the time between frames.
    double timestamp() const { return m_timestamp; }
    double duration() const { return FrameClock::kFrameInterval; }

private:
    void attach();
    void detach();

    std::function<void(DisplayLink *)> m_target;
    FrameClock *m_clock = nullptr;
    quint64 m_id = 0;
    double m_timestamp = 0;
    bool m_paused = false;
    bool m_valid = true;
};

} // namespace kit
