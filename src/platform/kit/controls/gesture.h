#pragma once
// Gesture recognizers in the platform's manner, fed by the window's mouse and touch events:
// tap (with a tap count), long press, pan and screen-edge pan, with require-to-fail, a
// delegate (should begin, should receive touch, simultaneous recognition) and touches
// cancelled in controls when a gesture wins. Waiting (long press, multi-tap) runs on
// fnd::Clock::current().

#include <QPointF>

#include <functional>
#include <vector>

namespace kit {

class View;
class Window;
class GestureRecognizer;

struct Touch
{
    QPointF windowPos;
    View *view = nullptr; // the view the touch hit
    QPointF locationInView(const View *v) const;
};

class GestureDelegate
{
public:
    virtual ~GestureDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer *) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer *, const Touch &)
    {
        return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer *,
                                                                GestureRecognizer *)
    {
        return false;
    }
};

// One pending call on the current clock, cancelled when replaced or destroyed.
class ClockTimer
{
public:
    ClockTimer() = default;
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;
    ~ClockTimer() { stop(); }
    void start(double seconds, std::function<void()> fn);
    void stop();

private:
    quint64 m_id = 0;
};

class GestureRecognizer
{
public:
    enum State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer *)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer &) = delete;
    GestureRecognizer &operator=(const GestureRecognizer &) = delete;

    void addTarget(Action action);
    State state() const { return m_state; }
    View *view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Not owned; the delegate clears itself (setDelegate(nullptr)) before it goes away.
    GestureDelegate *delegate() const { return m_delegate; }
    void setDelegate(GestureDelegate *delegate) { m_delegate = delegate; }
    void requireGestureRecognizerToFail(GestureRecognizer *other);
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouches = cancels; }
    // Where the latest touch is, in a view's coordinates (window coordinates for nullptr).
    QPointF locationInView(const View *v) const;

protected:
    virtual void touchBegan(const Touch &) {}
    virtual void touchMoved(const Touch &) {}
    virtual void touchEnded(const Touch &) {}
    virtual void touchCancelled();
    // Back to the start after a gesture ends or fails.
    virtual void reset() {}
    // A request: the arena may hold it (require-to-fail) or refuse it (delegate, a winner).
    void setState(State state);
    const Touch &lastTouch() const { return m_touch; }

private:
    friend class View;
    friend class GestureArena;
    friend class LongPressGestureRecognizer;
    void fire();

    State m_state = Possible;
    View *m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    GestureDelegate *m_delegate = nullptr;
    std::vector<GestureRecognizer *> m_requiredToFail;
    std::vector<Action> m_actions;
    Touch m_touch;
};

class TapGestureRecognizer : public GestureRecognizer
{
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    static constexpr double kTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;

protected:
    void touchBegan(const Touch &t) override;
    void touchMoved(const Touch &t) override;
    void touchEnded(const Touch &t) override;
    void reset() override;

private:
    int m_taps = 0;
    QPointF m_start;
    ClockTimer m_timer;
};

class LongPressGestureRecognizer : public GestureRecognizer
{
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    // A secondary click stands for a press held long enough: the gesture begins and ends
    // at the touch at once.
    void recognizeAt(const Touch &t);

protected:
    void touchBegan(const Touch &t) override;
    void touchMoved(const Touch &t) override;
    void touchEnded(const Touch &t) override;
    void reset() override;

private:
    QPointF m_start;
    ClockTimer m_timer;
};

class PanGestureRecognizer : public GestureRecognizer
{
public:
    using GestureRecognizer::GestureRecognizer;
    static constexpr double kHysteresis = 10;

    QPointF translationInView(const View *v = nullptr) const;
    void setTranslation(const QPointF &t, const View *v = nullptr);
    // Points a second, from the clock's time between the last two moves (0 when none passed).
    QPointF velocityInView(const View *v = nullptr) const;

protected:
    void touchBegan(const Touch &t) override;
    void touchMoved(const Touch &t) override;
    void touchEnded(const Touch &t) override;
    virtual bool mayBegin(const QPointF &delta) const;
    QPointF startPos() const { return m_start; }

private:
    QPointF m_start;
    QPointF m_last;
    double m_lastTime = 0;
    QPointF m_velocity;
};

enum RectEdge { EdgeTop = 1, EdgeLeft = 2, EdgeBottom = 4, EdgeRight = 8 };

class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer
{
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    int edges = EdgeLeft;
    static constexpr double kEdgeWidth = 20;

protected:
    void touchBegan(const Touch &t) override;
    // A move past the hysteresis that is not away from the edge fails the swipe, so that
    // the gestures waiting for it to fail (a vertical drag, a drag the other way) go on.
    void touchMoved(const Touch &t) override;
    bool mayBegin(const QPointF &delta) const override;
};

namespace detail {
enum class PointerPhase { Down, Move, Up, Cancel };
// Feeds one pointer event of a window (window coordinates). Answers true when the event
// should not reach the widgets (a gesture has taken the touch).
bool feedPointer(Window *window, PointerPhase phase, const QPointF &windowPos);
// A right click at a point of the window does what a long press there would, or opens a
// row's swipe actions: true when something took it.
bool secondaryClick(Window *window, const QPointF &windowPos);
} // namespace detail

} // namespace kit
