/*
 * Settles which gesture recognizers win a touch. feedPointer() hands pointer events to the one
 * GestureArena, which on a press collects the recognizers from the hit view up to its window and
 * then feeds them the moves and the release. A recognizer asks for a new state with setState(),
 * and the arena grants it, holds it back until another has failed, or makes the recognizer fail; a
 * granted state runs the actions. When the touch is over and nothing is undecided, those in play
 * return to Possible. secondaryClick() bypasses the arena.
 */
#include "platform/kit/controls/gesture.h"

#include "platform/foundation/clock.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/views/view.h"
#include "platform/kit/application/window.h"

#include <QLineF>
#include <QPointer>

#include <map>
#include <unordered_set>

namespace kit {

// One arena holds the recognizers that take part in the current touch (and those still
// deciding after it, such as a tap waiting for its second tap). It settles who wins.
class GestureArena
{
public:
    static GestureArena &instance()
    {
        static GestureArena arena;
        return arena;
    }

    bool feed(Window *window, detail::PointerPhase phase, const QPointF &pos);
    void request(GestureRecognizer *g, GestureRecognizer::State state)
    {
        // An action run by decide() may request another state. Only the outermost request cleans
        // up, so m_active is not emptied under a call that still walks it.
        ++m_depth;
        decide(g, state);
        if (--m_depth == 0) cleanUp();
    }
    void enter(GestureRecognizer *g) { m_all.insert(g); }
    void forget(GestureRecognizer *g);

private:
    std::vector<GestureRecognizer *> collect(View *hit, const Touch &touch) const;
    bool isActive(const GestureRecognizer *g) const
    {
        return std::find(m_active.begin(), m_active.end(), g) != m_active.end();
    }
    // Ended counts too: until cleanUp() a finished gesture goes on blocking its rivals.
    static bool recognized(const GestureRecognizer *g)
    {
        return g->m_state == GestureRecognizer::Began || g->m_state == GestureRecognizer::Changed ||
               g->m_state == GestureRecognizer::Ended;
    }
    // A yes from either delegate is enough.
    static bool together(GestureRecognizer *a, GestureRecognizer *b)
    {
        return (a->m_delegate &&
                a->m_delegate->gestureRecognizerShouldRecognizeSimultaneously(a, b)) ||
               (b->m_delegate &&
                b->m_delegate->gestureRecognizerShouldRecognizeSimultaneously(b, a));
    }
    void decide(GestureRecognizer *g, GestureRecognizer::State state);
    void accept(GestureRecognizer *g, GestureRecognizer::State state);
    void fail(GestureRecognizer *g);
    void retryPending();
    void cleanUp();

    // The living recognizers, entered by the constructor and removed by the destructor; the arena
    // does not own them.
    std::unordered_set<GestureRecognizer *> m_all;
    // Those in play, including ones still undecided after an earlier touch.
    std::vector<GestureRecognizer *> m_active;
    // Those collected by the latest press, which receive its moves and its release.
    std::vector<GestureRecognizer *> m_touching;
    // Requests that wait for another recognizer to fail, with the state asked for.
    std::map<GestureRecognizer *, GestureRecognizer::State> m_pending;
    // Becomes null if the hit view is deleted during the touch.
    QPointer<View> m_hit;
    bool m_down = false;
    // Set once a winner has taken the touch from the views; feed() then returns true for moves.
    bool m_swallow = false;
    int m_depth = 0;
};

// Lists the innermost view's recognizers first, leaving out disabled ones and those whose delegate
// refuses the touch.
std::vector<GestureRecognizer *> GestureArena::collect(View *hit, const Touch &touch) const
{
    std::vector<GestureRecognizer *> out;
    for (View *v = hit; v; v = v->superview()) {
        for (const auto &g : v->gestureRecognizers()) {
            if (!g->m_enabled) continue;
            if (g->m_delegate &&
                !g->m_delegate->gestureRecognizerShouldReceiveTouch(g.get(), touch))
                continue;
            out.push_back(g.get());
        }
        if (v->isWindow()) break;
    }
    return out;
}

bool GestureArena::feed(Window *window, detail::PointerPhase phase, const QPointF &pos)
{
    using detail::PointerPhase;
    if (phase == PointerPhase::Down) {
        View *hit = window->hitTest(pos);
        m_hit = hit;
        m_down = true;
        m_swallow = false;
        const Touch touch{pos, hit};
        m_touching = collect(hit, touch);
        for (GestureRecognizer *g : m_touching) {
            // A double tap waiting for its second tap is in the list already and must not be added
            // twice.
            if (!isActive(g)) m_active.push_back(g);
        }
        // A callback may delete recognizers, and forget() then edits the lists, so a copy is
        // walked. isActive() compares pointers without following them, which lets it skip a
        // deleted one.
        for (GestureRecognizer *g : std::vector(m_touching)) {
            if (!isActive(g)) continue;
            g->m_touch = touch;
            // One that failed in an earlier touch and has not been reset yet sits this one out.
            if (g->m_state == GestureRecognizer::Possible || recognized(g)) g->touchBegan(touch);
        }
        cleanUp();
        return false;
    }
    if (!m_down) return false;
    const Touch touch{pos, m_hit};
    for (GestureRecognizer *g : std::vector(m_touching)) {
        if (!isActive(g)) continue;
        g->m_touch = touch;
        if (g->m_state == GestureRecognizer::Failed || g->m_state == GestureRecognizer::Cancelled)
            continue;
        if (phase == PointerPhase::Move)
            g->touchMoved(touch);
        else if (phase == PointerPhase::Up)
            g->touchEnded(touch);
        else
            g->touchCancelled();
    }
    const bool swallow = m_swallow && phase == PointerPhase::Move;
    if (phase != PointerPhase::Move) {
        // Has to be false before cleanUp(), which does nothing during a touch.
        m_down = false;
        m_touching.clear();
    }
    cleanUp();
    return swallow;
}

void GestureArena::decide(GestureRecognizer *g, GestureRecognizer::State state)
{
    using S = GestureRecognizer::State;
    // Began, or Ended straight from Possible as a tap does, is a claim to win and goes through the
    // checks below. Other states follow up on a gesture already won, or report failure or
    // cancellation, and need no contest.
    const bool recognizing = state == S::Began || (state == S::Ended && g->m_state == S::Possible);
    if (!recognizing) {
        if (state == S::Failed) {
            fail(g);
        } else if (recognized(g) || state == S::Cancelled) {
            g->m_state = state;
            g->fire();
        }
        return;
    }
    if (!isActive(g)) return;
    for (GestureRecognizer *o : m_active) {
        // Whoever was recognized first keeps the touch unless a delegate lets both run.
        if (o != g && recognized(o) && !together(g, o)) {
            fail(g);
            return;
        }
    }
    for (GestureRecognizer *r : g->m_requiredToFail) {
        if (!isActive(r)) continue;
        // The outcome is open, so the request is parked and retryPending() repeats it. A single
        // tap that requires a double tap to fail waits here until the double tap's timer runs out.
        if (r->m_state == S::Possible) {
            m_pending[g] = state;
            return;
        }
        if (recognized(r)) {
            fail(g);
            return;
        }
    }
    accept(g, state);
}

void GestureArena::accept(GestureRecognizer *g, GestureRecognizer::State state)
{
    m_pending.erase(g);
    // A control between the touch and the recognizer's view keeps its own single taps.
    for (View *v = m_hit; v && v != g->m_view; v = v->superview()) {
        if (v->keepsTouchFrom(g)) {
            fail(g);
            return;
        }
    }
    // The delegate is asked after the contest is won and before anything has changed for the
    // rivals.
    if (g->m_delegate && !g->m_delegate->gestureRecognizerShouldBegin(g)) {
        fail(g);
        return;
    }
    // Set before the rivals fail: each failure retries the parked requests, and those must find g
    // recognized in order to lose to it.
    g->m_state = state;
    // Happens once per touch and only while it is down. The views from the hit one upwards drop
    // the touch, so a button under a starting pan does not fire.
    if (g->m_cancelsTouches && m_down && !m_swallow) {
        m_swallow = true;
        for (View *v = m_hit; v; v = v->superview())
            v->touchesCancelled();
    }
    // A copy, since a failure can set off other requests and their actions, which may change
    // m_active.
    for (GestureRecognizer *o : std::vector(m_active)) {
        if (o != g && o->m_state == GestureRecognizer::Possible && !together(g, o)) fail(o);
    }
    g->fire();
}

// Runs no action; it only frees the recognizers that were waiting for this one. The early return
// keeps a repeated failure from retrying them again.
void GestureArena::fail(GestureRecognizer *g)
{
    m_pending.erase(g);
    if (g->m_state == GestureRecognizer::Failed) return;
    g->m_state = GestureRecognizer::Failed;
    retryPending();
}

void GestureArena::retryPending()
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        GestureRecognizer *p = it->first;
        bool waiting = false;
        for (GestureRecognizer *r : p->m_requiredToFail) {
            if (isActive(r) && r->m_state == GestureRecognizer::Possible) waiting = true;
        }
        if (waiting) {
            ++it;
            continue;
        }
        // Taken out before decide(), which can change m_pending through failures and nested
        // requests. The iterator cannot be trusted after that, so the scan starts over.
        const auto state = it->second;
        m_pending.erase(it);
        decide(p, state);
        it = m_pending.begin();
    }
}

// Resets the recognizers together, not one by one: while a double tap waits for its second tap,
// those that have failed stay failed.
void GestureArena::cleanUp()
{
    if (m_down || m_depth > 0) return;
    for (GestureRecognizer *g : m_active) {
        const auto s = g->m_state;
        if (s == GestureRecognizer::Possible || s == GestureRecognizer::Began ||
            s == GestureRecognizer::Changed)
            return; // still deciding (a tap waiting for its next tap) or a pending request
    }
    // The lists are emptied before reset() runs, so recognizer code finds an arena with nothing in
    // play.
    auto done = std::move(m_active);
    m_active.clear();
    m_pending.clear();
    for (GestureRecognizer *g : done) {
        g->m_state = GestureRecognizer::Possible;
        g->reset();
    }
}

void GestureArena::forget(GestureRecognizer *g)
{
    std::erase(m_active, g);
    std::erase(m_touching, g);
    m_pending.erase(g);
    // Every recognizer that waits for it, in play or not (one on a screen that lives on
    // after the screen that owned g).
    m_all.erase(g);
    for (GestureRecognizer *o : m_all)
        std::erase(o->m_requiredToFail, g);
}

QPointF Touch::locationInView(const View *v) const
{
    // Without a view there is nothing to convert from, and the window position is returned as it
    // is.
    if (!view) return windowPos;
    View *top = view->window();
    return top ? top->convertPoint(windowPos, v) : windowPos;
}

GestureRecognizer::GestureRecognizer(Action action)
{
    GestureArena::instance().enter(this);
    if (action) m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer()
{
    GestureArena::instance().forget(this);
}

void GestureRecognizer::addTarget(Action action)
{
    m_actions.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // A gesture under way is cancelled so that its actions hear of the end; otherwise collect()
    // reads the flag at the next press.
    if (!enabled && (m_state == Began || m_state == Changed)) setState(Cancelled);
}

void GestureRecognizer::requireGestureRecognizerToFail(GestureRecognizer *other)
{
    // Waiting for itself would never end, so that is ignored, as is null.
    if (other && other != this) m_requiredToFail.push_back(other);
}

QPointF GestureRecognizer::locationInView(const View *v) const
{
    return m_touch.locationInView(v);
}

void GestureRecognizer::touchCancelled()
{
    // Only a gesture that had begun reports Cancelled to its actions; one still undecided fails
    // silently.
    setState(m_state == Began || m_state == Changed ? Cancelled : Failed);
}

void GestureRecognizer::setState(State state)
{
    GestureArena::instance().request(this, state);
}

void GestureRecognizer::fire()
{
    // A copy, so that an action may add targets while the loop runs.
    for (const Action &a : std::vector(m_actions))
        a(this);
}

// ---- Clock timer

void ClockTimer::start(double seconds, std::function<void()> fn)
{
    // One call at a time: a new start replaces the one still waiting.
    stop();
    m_id = fnd::Clock::current().schedule(seconds, [this, fn = std::move(fn)] {
        // Cleared before fn() runs, so fn() may start the timer again and a later stop() does not
        // cancel an id that is spent.
        m_id = 0;
        fn();
    });
}

void ClockTimer::stop()
{
    if (m_id) fnd::Clock::current().cancel(m_id);
    m_id = 0;
}

// ---- Tap

void TapGestureRecognizer::touchBegan(const Touch &t)
{
    // The next press came in time, so the pending failure is called off; m_taps keeps its count.
    m_timer.stop();
    m_start = t.windowPos;
}

void TapGestureRecognizer::touchMoved(const Touch &t)
{
    if (state() == Possible && QLineF(m_start, t.windowPos).length() > kAllowableMovement)
        setState(Failed);
}

void TapGestureRecognizer::touchEnded(const Touch &)
{
    if (state() != Possible) return;
    // With two taps required, the first release counts 1 and starts the timer, and the second
    // counts 2 and ends the gesture.
    if (++m_taps >= numberOfTapsRequired) {
        setState(Ended);
        return;
    }
    m_timer.start(kTapInterval, [this] {
        if (state() == Possible) setState(Failed);
    });
}

void TapGestureRecognizer::reset()
{
    m_timer.stop();
    m_taps = 0;
}

// ---- Long press

void LongPressGestureRecognizer::touchBegan(const Touch &t)
{
    m_start = t.windowPos;
    // The press begins by the clock, without needing a move or a release.
    m_timer.start(minimumPressDuration, [this] {
        if (state() == Possible) setState(Began);
    });
}

// Plays a whole long press at one point. It sets the state and fires by itself, so no rival or
// delegate is asked; handlers see Began, then Ended, and the recognizer is ready again afterwards.
// It does nothing while a press is already under way.
void LongPressGestureRecognizer::recognizeAt(const Touch &t)
{
    if (!isEnabled() || !view() || m_state != Possible) return;
    m_timer.stop();
    m_touch = t;
    for (State s : {Began, Ended}) {
        m_state = s;
        fire();
    }
    m_state = Possible;
    reset();
}

void LongPressGestureRecognizer::touchMoved(const Touch &t)
{
    if (state() == Possible) {
        // The limit holds only until the press begins; after that a move of any length reports
        // Changed.
        if (QLineF(m_start, t.windowPos).length() > allowableMovement) {
            m_timer.stop();
            setState(Failed);
        }
    } else if (state() == Began || state() == Changed) {
        setState(Changed);
    }
}

void LongPressGestureRecognizer::touchEnded(const Touch &)
{
    m_timer.stop();
    if (state() == Possible)
        setState(Failed);
    else if (state() == Began || state() == Changed)
        setState(Ended);
}

void LongPressGestureRecognizer::reset()
{
    m_timer.stop();
}

// ---- Pan

QPointF PanGestureRecognizer::translationInView(const View *) const
{
    // Measured in window coordinates; the view passed in is not used.
    return m_last - m_start;
}

void PanGestureRecognizer::setTranslation(const QPointF &t, const View *)
{
    // Moves the start so that the translation reads t. With the touch at x = 50, setting 0 puts
    // the start at 50, and a move to 58 then reads 8.
    m_start = m_last - t;
}

QPointF PanGestureRecognizer::velocityInView(const View *) const
{
    return m_velocity;
}

void PanGestureRecognizer::touchBegan(const Touch &t)
{
    m_start = m_last = t.windowPos;
    m_lastTime = fnd::Clock::current().now();
    m_velocity = QPointF();
}

bool PanGestureRecognizer::mayBegin(const QPointF &delta) const
{
    return QLineF(QPointF(), delta).length() >= kHysteresis;
}

void PanGestureRecognizer::touchMoved(const Touch &t)
{
    const double now = fnd::Clock::current().now();
    const double dt = now - m_lastTime;
    // Speed over the last step only: 10 points in 0.02 give 500. Two moves at the same instant
    // give zero instead of a division by zero.
    m_velocity = dt > 0 ? (t.windowPos - m_last) / dt : QPointF();
    m_last = t.windowPos;
    m_lastTime = now;
    if (state() == Possible) {
        if (mayBegin(m_last - m_start)) setState(Began);
    } else if (state() == Began || state() == Changed) {
        setState(Changed);
    }
}

void PanGestureRecognizer::touchEnded(const Touch &t)
{
    // The velocity is left as the last move set it, so a handler of Ended can still read how fast
    // the drag was.
    m_last = t.windowPos;
    if (state() == Possible)
        setState(Failed);
    else if (state() == Began || state() == Changed)
        setState(Ended);
}

// ---- Screen-edge pan

void ScreenEdgePanGestureRecognizer::touchBegan(const Touch &t)
{
    // Runs first because it records the start that touchMoved() measures from.
    PanGestureRecognizer::touchBegan(t);
    Window *w = view() ? view()->window() : nullptr;
    if (!w) {
        setState(Failed);
        return;
    }
    const QSizeF size = w->bounds().size();
    const QPointF p = t.windowPos;
    // Being near one of the chosen edges is enough.
    const bool near = ((edges & EdgeLeft) && p.x() <= kEdgeWidth) ||
                      ((edges & EdgeRight) && p.x() >= size.width() - kEdgeWidth) ||
                      ((edges & EdgeTop) && p.y() <= kEdgeWidth) ||
                      ((edges & EdgeBottom) && p.y() >= size.height() - kEdgeWidth);
    if (!near) setState(Failed);
}

void ScreenEdgePanGestureRecognizer::touchMoved(const Touch &t)
{
    const QPointF d = t.windowPos - startPos();
    // The drag is long enough for a plain pan but goes the wrong way. Failing at once frees the
    // recognizers that wait for this one.
    if (state() == Possible && PanGestureRecognizer::mayBegin(d) && !mayBegin(d)) {
        setState(Failed);
        return;
    }
    PanGestureRecognizer::touchMoved(t);
}

bool ScreenEdgePanGestureRecognizer::mayBegin(const QPointF &d) const
{
    if (!PanGestureRecognizer::mayBegin(d)) return false;
    // A left-edge drag of (30, 10) may begin; (10, 30) is too steep and (-30, 10) leads outwards.
    if (edges & (EdgeLeft | EdgeRight))
        return std::abs(d.x()) > std::abs(d.y()) &&
               (((edges & EdgeLeft) && d.x() > 0) || ((edges & EdgeRight) && d.x() < 0));
    return std::abs(d.y()) > std::abs(d.x());
}

namespace detail {
bool feedPointer(Window *window, PointerPhase phase, const QPointF &windowPos)
{
    return GestureArena::instance().feed(window, phase, windowPos);
}

// Climbs from the hit view and uses the first enabled long press it meets, or the swipe actions of
// an editable table row. Returns whether the click was used; the window's own recognizers are not
// tried.
bool secondaryClick(Window *window, const QPointF &windowPos)
{
    View *hit = window->hitTest(windowPos);
    for (View *v = hit; v && v != window; v = v->superview()) {
        for (const auto &g : v->gestureRecognizers()) {
            if (auto *press = dynamic_cast<LongPressGestureRecognizer *>(g.get());
                press && press->isEnabled()) {
                press->recognizeAt(Touch{windowPos, hit});
                return true;
            }
        }
        auto *table = dynamic_cast<TableView *>(v);
        // A table without a data source is passed over like a plain view.
        if (!table || !table->dataSource()) continue;
        const auto row = table->indexPathForRowAtPoint(window->convertPoint(windowPos, v));
        if (row && !table->isEditing() &&
            table->dataSource()->tableViewCanEditRowAtIndexPath(table, *row)) {
            table->showSwipeActionsForRow(*row);
            return true;
        }
        // The first table with a data source ends the search, so a long press further out is not
        // reached.
        return false;
    }
    return false;
}
} // namespace detail

} // namespace kit
