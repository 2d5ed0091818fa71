/*
 * Turns touches, wheel steps, pinches and keyboard notices into changes of a view's bounds origin.
 * The pan recognizer reports to the view, which drags the content, measures the release speed and
 * hands over to one of three motions: glide with spring-back, eased animation or wheel smoothing.
 * One display link steps whichever motion m_motion names and, once none is left, counts down the
 * fading of the indicators. Offset changes made here end in applyOffset, which tells the subclass
 * hook, the observers and then the delegate. Clamping is left to the callers, because drags and
 * bounces need offsets outside the range.
 */
#include "platform/kit/lists/scroll_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/application/window.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr double kWheelStep = 60;       // points per notch of a mouse wheel
constexpr double kVelocityWindow = 0.1; // seconds of drag history that make the release speed
constexpr double kStopSpeed = 8;        // points a second: slower than this is at rest
constexpr double kSpring = 12;          // rad/s of the critically damped bounce-back
// Seconds the indicators stay visible after the content comes to rest.
constexpr double kIndicatorLinger = 0.5;

// Past an edge a drag moves the content less and less (the platform's rubber band).
double rubberBand(double overshoot, double dimension)
{
    // A view without size would divide by zero, so it gets no overshoot. Otherwise the result
    // approaches the dimension without reaching it: 100 points past the edge of a 500 point view
    // give (1 - 1 / 1.11) * 500, about 49.5.
    if (dimension <= 0) return 0;
    const double x = std::abs(overshoot);
    const double r = (1 - 1 / (x * 0.55 / dimension + 1)) * dimension;
    return overshoot < 0 ? -r : r;
}

double rubberClamp(double x, double lo, double hi, double dimension)
{
    if (x < lo) return lo + rubberBand(x - lo, dimension);
    if (x > hi) return hi + rubberBand(x - hi, dimension);
    return x;
}

// Motion on the frame clock is visible when animations are on or a test steps the frames;
// otherwise (tests that turned animations off) it jumps to its end at once.
bool framesAnimate()
{
    // The cast recognizes a clock that a test steps by hand; its frames must run even while
    // animations are off.
    return animationsEnabled() || dynamic_cast<SteppedFrameClock *>(&FrameClock::current());
}

// Passes raw touches to the scroll view besides recognizing the pan, because a finger has to stop
// moving content as soon as it lands, before any drag is recognized. The base class handles each
// touch first, so a drag that ends with the touch has already gone through onPan when touchUp
// looks at m_dragging.
class ScrollPan final : public PanGestureRecognizer
{
public:
    ScrollPan(ScrollView *view, Action action)
        : PanGestureRecognizer(std::move(action)), m_view(view)
    {
    }

protected:
    void touchBegan(const Touch &t) override
    {
        PanGestureRecognizer::touchBegan(t);
        m_view->touchDown();
    }
    void touchEnded(const Touch &t) override
    {
        PanGestureRecognizer::touchEnded(t);
        m_view->touchUp();
    }
    void touchCancelled() override
    {
        PanGestureRecognizer::touchCancelled();
        m_view->touchUp();
    }
    bool mayBegin(const QPointF &delta) const override
    {
        if (!PanGestureRecognizer::mayBegin(delta)) return false;
        const Window *w = m_view->window();
        // The start position is in window coordinates, while the view's check for content that
        // keeps the drag to itself expects the view's own.
        const QPointF start = w ? w->convertPoint(startPos(), m_view) : startPos();
        return m_view->mayBeginPan(delta, start);
    }

private:
    ScrollView *m_view;
};

// A scroll bar drawn over the content. It takes no touches, so the content beneath stays
// reachable, and it starts hidden until updateIndicators places it. The radius is half of the 3
// point thickness given there, which makes the ends round.
class Indicator final : public View
{
public:
    Indicator()
    {
        setBackgroundColor(QColor(0, 0, 0, 100));
        setCornerRadius(1.5);
        setUserInteractionEnabled(false);
        setHidden(true);
    }
};

} // namespace

ScrollView::ScrollView(const QRectF &frame, View *parent) : View(frame, parent)
{
    setClipsToBounds(true);
    m_pan = new ScrollPan(this, [this](GestureRecognizer *) { onPan(); });
    addGestureRecognizer(m_pan);
    m_indicatorV = new Indicator;
    m_indicatorH = new Indicator;
    addSubview(m_indicatorV);
    addSubview(m_indicatorH);
    auto &center = fnd::NotificationCenter::defaultCenter();
    // Both observers are registered under this view as the key, and the destructor removes them by
    // the same key; their lambdas hold a bare pointer to the view.
    center.addObserver(QStringLiteral("kitKeyboardWillShow"), this,
                       [this](const fnd::Notification &) { keyboardChanged(true); });
    center.addObserver(QStringLiteral("kitKeyboardWillHide"), this,
                       [this](const fnd::Notification &) { keyboardChanged(false); });
}

ScrollView::~ScrollView()
{
    // They watch this view: they go while it is still whole.
    delete m_refreshHeader;
    delete m_refreshFooter;
    // The link's callback captures this view, so it goes before the members that onFrame uses.
    m_link.reset();
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
}

void ScrollView::setContentSize(const QSizeF &size)
{
    if (size == m_contentSize) return;
    m_contentSize = size;
    // Loops over a copy, so an observer may add or remove observers from its callback. One removed
    // during the round is still called in it and has to stay alive until the round ends.
    for (ScrollObserver *o : std::vector(m_observers))
        o->scrollViewContentSizeChanged(this);
    updateIndicators();
}

void ScrollView::setContentInset(const EdgeInsets &inset)
{
    m_inset = inset;
    updateIndicators();
}

// The keyboard's share is kept apart from m_inset, so hiding the keyboard leaves the inset set by
// the caller untouched.
EdgeInsets ScrollView::adjustedContentInset() const
{
    EdgeInsets in = m_inset;
    in.bottom += m_keyboardInset;
    return in;
}

QPointF ScrollView::minimumContentOffset() const
{
    const EdgeInsets in = adjustedContentInset();
    return QPointF(-in.left, -in.top);
}

// The outer max keeps the upper limit from falling below the lower one, which std::clamp requires.
// With content 300 high, a frame of 500 and a top inset of 20, 300 - 500 gives -200, but the
// result is -20: the range shrinks to one point and the content rests under its inset.
QPointF ScrollView::maximumContentOffset() const
{
    const EdgeInsets in = adjustedContentInset();
    const QPointF lo = minimumContentOffset();
    return QPointF(std::max(lo.x(), m_contentSize.width() + in.right - frame().width()),
                   std::max(lo.y(), m_contentSize.height() + in.bottom - frame().height()));
}

QPointF ScrollView::clampOffset(const QPointF &o) const
{
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    return QPointF(std::clamp(o.x(), lo.x(), hi.x()), std::clamp(o.y(), lo.y(), hi.y()));
}

// An axis set to bounce counts as scrollable even when its content fits, so it can still be
// dragged past its edges.
bool ScrollView::canScrollVertically() const
{
    return m_bounceV || maximumContentOffset().y() > minimumContentOffset().y();
}

bool ScrollView::canScrollHorizontally() const
{
    return m_bounceH || maximumContentOffset().x() > minimumContentOffset().x();
}

// When one axis scrolls, the drag must run mainly along it, which leaves the other direction to an
// enclosing view. A perfect diagonal such as (10, 10) counts as vertical: that test accepts
// equality, the horizontal one does not.
bool ScrollView::mayBeginPan(const QPointF &delta, const QPointF &startInContent) const
{
    if (!m_scrollEnabled || touchKeepsContentStill(startInContent)) return false;
    const bool v = canScrollVertically();
    const bool h = canScrollHorizontally();
    if (v && h) return true;
    if (v) return std::abs(delta.y()) >= std::abs(delta.x());
    if (h) return std::abs(delta.x()) > std::abs(delta.y());
    return false;
}

// The single step that moves the content. The order matters: the origin is set first,
// contentOffsetChanged then lets subclasses place their cells, and the delegate comes last, so it
// finds the cells in place. An unchanged offset notifies nobody, and nothing is clamped here.
void ScrollView::applyOffset(const QPointF &offset)
{
    if (offset == contentOffset()) return;
    setBoundsOrigin(offset);
    updateIndicators();
    contentOffsetChanged();
    for (ScrollObserver *o : std::vector(m_observers))
        o->scrollViewOffsetChanged(this);
    if (m_delegate) m_delegate->scrollViewDidScroll(this);
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    if (animated) {
        animateTo(offset, 0.3, false);
        return;
    }
    // An animation or wheel motion heads for a stored target and would overwrite the new offset on
    // its next frame. A deceleration is left running, since each of its steps starts from the
    // current offset.
    if (m_motion == Motion::Animate || m_motion == Motion::Wheel) stopMotion();
    applyOffset(offset);
}

void ScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    // What the insets cover (bars, the keyboard) does not count as visible.
    const QRectF view = insetRect(QRectF(contentOffset(), frame().size()), adjustedContentInset());
    // Each axis checks the far edge first and the near edge second, so a rectangle larger than the
    // visible area ends up showing its top or left. With 400 of 500 points visible above the
    // keyboard and offset 0, a rectangle from 450 to 480 overhangs by 80, so the offset becomes
    // 80.
    QPointF o = contentOffset();
    if (rect.bottom() > view.bottom()) o.ry() += rect.bottom() - view.bottom();
    if (rect.top() < o.y() + (view.top() - contentOffset().y()))
        o.setY(rect.top() - (view.top() - contentOffset().y()));
    if (rect.right() > view.right()) o.rx() += rect.right() - view.right();
    if (rect.left() < o.x() + (view.left() - contentOffset().x()))
        o.setX(rect.left() - (view.left() - contentOffset().x()));
    o = clampOffset(o);
    if (o != contentOffset()) setContentOffset(o, animated);
}

void ScrollView::addObserver(ScrollObserver *observer)
{
    // Adding an observer twice has no effect; otherwise it would hear every change twice.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void ScrollView::removeObserver(ScrollObserver *observer)
{
    std::erase(m_observers, observer);
}

void ScrollView::notifyDragging(bool dragging)
{
    // Set before the observers are told, so isDragging() already gives the new answer inside their
    // callbacks.
    m_dragging = dragging;
    for (ScrollObserver *o : std::vector(m_observers))
        o->scrollViewDraggingChanged(this, dragging);
}

// ---- Dragging

void ScrollView::touchDown()
{
    m_tracking = true;
    // A finger on moving content holds it where it is.
    m_stoppedMotion = m_motion == Motion::Decelerate || m_motion == Motion::Wheel;
    // This has to follow the line above, because stopMotion resets m_motion. An eased animation is
    // stopped too, but does not count for touchStoppedMotion().
    if (m_motion != Motion::None) stopMotion();
}

void ScrollView::touchUp()
{
    // A finger that lifts without having dragged (a tap) no longer tracks; a drag ends
    // its tracking itself.
    if (!m_dragging) m_tracking = false;
}

void ScrollView::onPan()
{
    switch (m_pan->state()) {
    case GestureRecognizer::Began:
        beginDrag();
        break;
    case GestureRecognizer::Changed:
        dragTo(m_pan->translationInView());
        break;
    case GestureRecognizer::Ended:
        // The final position is added as a sample before endDrag measures the speed.
        dragTo(m_pan->translationInView());
        endDrag();
        break;
    case GestureRecognizer::Cancelled:
    case GestureRecognizer::Failed:
        // Without samples the release speed is zero, so an interrupted drag does not fling the
        // content; endDrag still brings it back inside the range or onto a page.
        m_samples.clear();
        endDrag();
        break;
    default:
        break;
    }
}

void ScrollView::beginDrag()
{
    m_tracking = true;
    // Start from the offset shown, so a drag that begins mid-bounce does not jump; the
    // content follows the finger once it has moved past the pan's hysteresis.
    const QPointF t = m_pan->translationInView();
    const double length = std::hypot(t.x(), t.y());
    const double slop = std::min(length, PanGestureRecognizer::kHysteresis);
    // Takes the recognition distance out of the drag. Were the hysteresis 10 and the finger
    // already 12 points down, the origin would be the offset plus 10, and the first dragTo would
    // move the content by 2 instead of 12. The length test avoids a division by zero.
    m_dragOrigin = contentOffset() + (length > 0 ? t * (slop / length) : QPointF());
    m_samples.clear();
    m_samples.push_back({FrameClock::current().now(), m_pan->translationInView()});
    notifyDragging(true);
    if (m_delegate) m_delegate->scrollViewWillBeginDragging(this);
}

void ScrollView::dragTo(const QPointF &translation)
{
    if (!m_dragging) return;
    const double now = FrameClock::current().now();
    m_samples.push_back({now, translation});
    // Drops samples older than twice the velocity window but keeps at least two, the fewest that
    // give a speed.
    while (m_samples.size() > 2 && m_samples.front().time < now - 2 * kVelocityWindow)
        m_samples.pop_front();
    // Computed from the start of the drag instead of from the last step, so the rubber band's
    // damping does not accumulate and the content returns exactly as the finger does. An axis that
    // cannot scroll keeps its offset.
    const QPointF raw = m_dragOrigin - translation;
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    QPointF o = contentOffset();
    const QSizeF size = frame().size();
    if (canScrollHorizontally())
        o.setX(m_bounces ? rubberClamp(raw.x(), lo.x(), hi.x(), size.width())
                         : std::clamp(raw.x(), lo.x(), hi.x()));
    if (canScrollVertically())
        o.setY(m_bounces ? rubberClamp(raw.y(), lo.y(), hi.y(), size.height())
                         : std::clamp(raw.y(), lo.y(), hi.y()));
    applyOffset(o);
}

// Divides the distance between the last sample and the oldest one within 0.1 s of it by the time
// between them. A finger that moves 80 points up from 0.92 s to 1.00 s gives an offset speed of
// 1000 points a second.
QPointF ScrollView::releaseVelocity() const
{
    if (m_samples.size() < 2) return QPointF();
    const Sample &last = m_samples.back();
    const Sample *first = &last;
    for (const Sample &s : m_samples) {
        if (s.time >= last.time - kVelocityWindow) {
            first = &s;
            break;
        }
    }
    const double dt = last.time - first->time;
    // A finger that rested longer than the window before lifting leaves just the final sample
    // inside it; first and last are then the same, and the speed is zero.
    if (dt <= 1e-6) return QPointF();
    // Finger velocity in points a second; the offset moves the other way.
    QPointF v = -(last.position - first->position) / dt;
    if (!canScrollHorizontally()) v.setX(0);
    if (!canScrollVertically()) v.setY(0);
    return v;
}

// A fast release turns to the neighbouring page, a slow one settles on the nearest. With pages of
// 320 and offset 400 (1.25 pages), speeds above 300 give page 2 at 640, speeds below -300 give
// page 1 at 320, and anything between rounds to 320. The clamp stops a last, partly filled page at
// the end of the content.
QPointF ScrollView::pagingTarget(const QPointF &velocity) const
{
    const QSizeF page = frame().size();
    const QPointF o = contentOffset();
    auto axis = [](double x, double v, double size) {
        if (size <= 0) return x;
        const double at = x / size;
        if (v > 300) return std::floor(at + 1) * size;
        if (v < -300) return std::ceil(at - 1) * size;
        return std::round(at) * size;
    };
    return clampOffset(
        QPointF(axis(o.x(), velocity.x(), page.width()), axis(o.y(), velocity.y(), page.height())));
}

void ScrollView::endDrag()
{
    m_tracking = false;
    if (!m_dragging) {
        // A touch that stopped moving content and lifted without a drag: settle it.
        if (contentOffset() != clampOffset(contentOffset()) ||
            (m_paging && pagingTarget({}) != contentOffset())) {
            m_velocity = QPointF();
            if (m_paging)
                animateTo(pagingTarget({}), 0.3, true);
            else
                startMotion(Motion::Decelerate);
        }
        return;
    }
    QPointF v = releaseVelocity();
    m_samples.clear();
    // The sum of the exponential glide over endless time. For a rate of 0.998 it is about 0.5, so
    // a release at 1000 points a second travels about 500 points. The rate must lie between 0 and
    // 1, both excluded: at 1 the logarithm is zero.
    const double reach = 1 / (1000 * std::log(1 / m_rate)); // distance per unit of speed
    const QPointF projected = m_paging ? pagingTarget(v) : clampOffset(contentOffset() + v * reach);
    QPointF target = projected;
    // The delegate receives the speed in points a millisecond and may overwrite the target.
    // Comparing it with the projection afterwards tells whether it did, and a changed target is
    // reached by an animation instead of the free glide.
    if (m_delegate) m_delegate->scrollViewWillEndDragging(this, v / 1000, &target);
    const bool outside = contentOffset() != clampOffset(contentOffset());
    const bool redirected = target != projected;
    // With a fixed target, motion is needed if the content is not there yet. Without one, it is
    // needed when the content is past an edge or the release was faster than kStopSpeed.
    const bool decelerate = m_paging || redirected
                                ? target != contentOffset()
                                : outside || std::hypot(v.x(), v.y()) > kStopSpeed;
    notifyDragging(false);
    if (m_delegate) m_delegate->scrollViewDidEndDragging(this, decelerate);
    if (!decelerate) {
        lingerIndicators();
        return;
    }
    if (m_delegate) m_delegate->scrollViewWillBeginDecelerating(this);
    if (m_paging || redirected) {
        // The delegate's target may lie outside the range, so it is clamped here. The last
        // argument makes the end of this animation reach the delegate as the end of a
        // deceleration.
        animateTo(clampOffset(target), m_paging ? 0.3 : 0.5, true);
    } else {
        m_velocity = v;
        startMotion(Motion::Decelerate);
    }
}

// ---- Motion on the frame clock

void ScrollView::startMotion(Motion motion)
{
    m_motion = motion;
    if (!framesAnimate()) {
        // Nobody watches frames: run the motion to its end now.
        m_lastFrame = 0;
        // Feeds invented frame times, starting one interval after 0, until onFrame ends the motion
        // or a callback switches to another. The limit on the steps keeps a motion that does not
        // come to rest from hanging the program.
        for (int i = 0; i < 100000 && m_motion == motion; ++i)
            onFrame((i + 1) * FrameClock::kFrameInterval);
        return;
    }
    m_lastFrame = FrameClock::current().now();
    if (!m_link)
        m_link = std::make_unique<DisplayLink>(
            [this](DisplayLink *link) { onFrame(link->timestamp()); });
    else
        m_link->setPaused(false);
}

void ScrollView::stopMotion()
{
    m_motion = Motion::None;
    m_velocity = QPointF();
    if (m_link) m_link->setPaused(true);
}

void ScrollView::onFrame(double time)
{
    // A late frame counts as at most 0.1 s, so a stall neither throws the content far nor makes
    // the spring unstable. Without an earlier frame, one regular interval is assumed.
    const double dt =
        m_lastFrame > 0 ? std::clamp(time - m_lastFrame, 0.0, 0.1) : FrameClock::kFrameInterval;
    m_lastFrame = time;
    const Motion motion = m_motion;
    bool done = true;
    switch (motion) {
    case Motion::Decelerate:
        done = stepDeceleration(dt);
        break;
    case Motion::Animate:
        done = stepAnimation(time);
        break;
    case Motion::Wheel:
        done = stepWheel(dt);
        break;
    case Motion::None:
        // With no motion left, the link runs just to count down the indicators; it hides them and
        // pauses itself when the time is up.
        if (m_indicatorLinger > 0 && (m_indicatorLinger -= dt) <= 0) {
            m_indicatorV->setHidden(true);
            m_indicatorH->setHidden(true);
            if (m_link) m_link->setPaused(true);
        }
        return;
    }
    if (done) finishMotion(motion);
}

// Moves each axis on its own, by the spring when it is past an edge and by the glide otherwise.
// The motion ends in the frame in which both axes are at rest.
bool ScrollView::stepDeceleration(double dt)
{
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    QPointF o = contentOffset();
    bool rest = true;
    auto axis = [&](double &x, double &v, double min, double max) {
        if (x < min - 1e-9 || x > max + 1e-9) {
            const double edge = x < min ? min : max;
            if (!m_bounces) {
                x = edge;
                v = 0;
                return;
            }
            // Critically damped spring back to the edge, in small steps for stability.
            const int n = 4;
            const double h = dt / n;
            for (int i = 0; i < n; ++i) {
                // The pull back is proportional to the distance, the damping to the speed; with
                // these factors the content returns as fast as it can without swinging. The speed
                // is updated before the position, which keeps the stepping stable.
                const double a = -kSpring * kSpring * (x - edge) - 2 * kSpring * v;
                v += a * h;
                x += v * h;
            }
            // Arriving sets the exact edge, so no remainder of up to half a point is left outside
            // the range.
            if ((edge == min && x > min) || (edge == max && x < max) ||
                (std::abs(x - edge) < 0.5 && std::abs(v) < 20)) {
                x = edge;
                v = 0;
            } else {
                rest = false;
            }
            return;
        }
        // The exact glide over the frame (speed decays by the rate each millisecond), so
        // the content rests where the release projected it, whatever the frame times.
        const double keep = std::pow(m_rate, dt * 1000);
        // At rate 0.998 and a frame of 1/60 s, keep is about 0.967, so a speed of 1000 moves the
        // content about 16.4 points and falls to 967. Long and short frames add up to the same
        // distance, the one endDrag projects with reach.
        x += v * (1 - keep) / (1000 * std::log(1 / m_rate));
        v *= keep;
        if (std::abs(v) < kStopSpeed) {
            v = 0;
        } else if (!m_bounces && (x < min || x > max)) {
            x = std::clamp(x, min, max);
            v = 0;
        } else {
            rest = false;
        }
        // A glide that ran out of speed just past an edge still has to spring back, so the motion
        // goes on for another frame.
        if (x < min || x > max) rest = false;
    };
    double vx = m_velocity.x(), vy = m_velocity.y();
    double x = o.x(), y = o.y();
    axis(x, vx, lo.x(), hi.x());
    axis(y, vy, lo.y(), hi.y());
    // Stored before the offset is applied: a callback that stops the motion clears the speed, and
    // writing it afterwards would bring it back.
    m_velocity = QPointF(vx, vy);
    applyOffset(QPointF(x, y));
    return rest;
}

void ScrollView::animateTo(const QPointF &target, double duration, bool reportsDeceleration)
{
    m_animFrom = contentOffset();
    m_animTo = target;
    m_animDuration = duration;
    m_animIsDeceleration = reportsDeceleration;
    // Without visible frames startMotion counts its invented times from 0, so the start has to be
    // 0 as well.
    m_animStart = framesAnimate() ? FrameClock::current().now() : 0;
    startMotion(Motion::Animate);
}

bool ScrollView::stepAnimation(double time)
{
    const double t =
        m_animDuration > 0 ? std::clamp((time - m_animStart) / m_animDuration, 0.0, 1.0) : 1.0;
    // Fast at first and slow at the end: halfway through the time, 1 - 0.125 = 87.5 % of the way
    // is done. The last step applies the target itself, free of rounding.
    const double eased = 1 - std::pow(1 - t, 3);
    applyOffset(t >= 1 ? m_animTo : m_animFrom + (m_animTo - m_animFrom) * eased);
    return t >= 1;
}

bool ScrollView::stepWheel(double dt)
{
    const QPointF o = contentOffset();
    const QPointF d = m_wheelTarget - o;
    if (std::abs(d.x()) < 0.5 && std::abs(d.y()) < 0.5) {
        applyOffset(m_wheelTarget);
        return true;
    }
    // Covers a share of the remaining distance that depends on the elapsed time, about 26 % in
    // 1/60 s. As m_wheelTarget is read anew on each step, further notches can move it while the
    // motion runs.
    applyOffset(o + d * (1 - std::exp(-dt * 18)));
    return false;
}

void ScrollView::lingerIndicators()
{
    if (!framesAnimate()) {
        m_indicatorV->setHidden(true);
        m_indicatorH->setHidden(true);
        return;
    }
    m_indicatorLinger = kIndicatorLinger;
    m_lastFrame = FrameClock::current().now();
    if (!m_link)
        m_link = std::make_unique<DisplayLink>(
            [this](DisplayLink *link) { onFrame(link->timestamp()); });
    m_link->setPaused(false);
}

void ScrollView::finishMotion(Motion ended)
{
    // Cleared before the delegate is called, so isMoving() is already false there and the delegate
    // may start a new motion.
    m_motion = Motion::None;
    m_velocity = QPointF();
    lingerIndicators();
    if (!m_delegate) return;
    // A wheel motion and an animation that finishes a drag both report the end of a deceleration;
    // an animation started by setContentOffset reports the end of a scrolling animation.
    if (ended == Motion::Animate && !m_animIsDeceleration)
        m_delegate->scrollViewDidEndScrollingAnimation(this);
    else
        m_delegate->scrollViewDidEndDecelerating(this);
}

// ---- Indicators, wheel, zoom, keyboard

void ScrollView::updateIndicators()
{
    const QSizeF size = frame().size();
    const QPointF o = contentOffset();
    const EdgeInsets in = adjustedContentInset();
    const bool moving = m_dragging || m_motion != Motion::None;
    auto place = [&](View *bar, bool vertical) {
        const double visible = vertical ? size.height() : size.width();
        const double content = (vertical ? m_contentSize.height() + in.top + in.bottom
                                         : m_contentSize.width() + in.left + in.right);
        const bool shows = vertical ? m_showsV : m_showsH;
        // Beyond hiding needless bars, this test keeps content - visible above zero for the
        // division below.
        if (!shows || !moving || content <= visible + 0.5 || visible < 20) {
            bar->setHidden(true);
            return;
        }
        const double track = visible - 6;
        const double pos = (vertical ? o.y() + in.top : o.x() + in.left) / (content - visible);
        // The bar's share of the track equals the visible share of the content, but at least 36
        // points. A view of 500 over content of 2000 has a track of 494 and a bar of 123.5; at
        // offset 750 without insets, pos is 0.5 and the bar starts at 3 + 0.5 * 370.5 = 188.25.
        double length = std::max(36.0, track * visible / content);
        // Squeezed while the content is pulled past an edge.
        const double over = pos < 0 ? -pos : (pos > 1 ? pos - 1 : 0);
        length = std::max(7.0, length * (1 - std::min(0.8, over * 4)));
        const double start = 3 + std::clamp(pos, 0.0, 1.0) * (track - length);
        // The bars are subviews and so live in content coordinates; adding the offset keeps them
        // at the same place on screen.
        bar->setFrame(vertical ? QRectF(o.x() + size.width() - 6, o.y() + start, 3, length)
                               : QRectF(o.x() + start, o.y() + size.height() - 6, length, 3));
        bar->setHidden(false);
        bringSubviewToFront(bar);
    };
    place(m_indicatorV, true);
    place(m_indicatorH, false);
}

void ScrollView::layoutSubviews()
{
    // placeInScrollView is protected, and the friendship that lets this class call it is declared
    // in RefreshComponent, so the call has to go through that type.
    if (m_refreshHeader) static_cast<RefreshComponent *>(m_refreshHeader)->placeInScrollView();
    if (m_refreshFooter) static_cast<RefreshComponent *>(m_refreshFooter)->placeInScrollView();
    updateIndicators();
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollEnabled || m_dragging) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (m_maxZoom <= m_minZoom) {
            event->ignore();
            return;
        }
        // One notch of 120 units zooms by 1.0015 to the power of 120, about 1.2. Adding the offset
        // turns the pointer's position into the content coordinates zoomBy expects.
        zoomBy(std::pow(1.0015, event->angleDelta().y()), event->position() + contentOffset());
        if (m_delegate)
            if (View *v = m_delegate->viewForZoomingInScrollView(this))
                m_delegate->scrollViewDidEndZooming(this, v, m_zoom);
        event->accept();
        return;
    }
    const bool pixels = !event->pixelDelta().isNull();
    // Touchpads report pixels, which are used as they are; a mouse wheel reports 120 units a
    // notch, so the division gives notches.
    QPointF d = pixels ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    if (event->modifiers() & Qt::ShiftModifier) d = QPointF(d.y(), d.x());
    if (!canScrollHorizontally()) d.setX(0);
    if (!canScrollVertically()) d.setY(0);
    // Notches that arrive during a wheel motion build on its target, not on the offset shown, so
    // two quick ones move the full 120 points.
    const QPointF base = m_motion == Motion::Wheel ? m_wheelTarget : contentOffset();
    QPointF target;
    if (pixels) {
        target = clampOffset(contentOffset() - d);
    } else if (m_paging) {
        // One notch turns one page.
        const QSizeF page = frame().size();
        target = clampOffset(base - QPointF(d.x() * page.width(), d.y() * page.height()));
    } else {
        target = clampOffset(base - d * kWheelStep);
    }
    if (target == base && m_motion != Motion::Wheel) {
        event->ignore(); // at the end: let an enclosing scroll view have it
        return;
    }
    event->accept();
    if (pixels) {
        if (m_motion != Motion::None) stopMotion();
        applyOffset(target);
        if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::ScrollMomentum)
            lingerIndicators();
        return;
    }
    if (m_paging) {
        animateTo(target, 0.3, true);
        return;
    }
    m_wheelTarget = target;
    // A wheel motion that already runs picks up the new target on its next step and needs no
    // restart.
    if (m_motion != Motion::Wheel) startMotion(Motion::Wheel);
}

bool ScrollView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture && m_maxZoom > m_minZoom) {
            // The gesture delivers the change of scale since its last event, so 0.05 means a
            // factor of 1.05.
            zoomBy(1 + g->value(), g->position() + contentOffset());
            return true;
        }
        if (g->gestureType() == Qt::EndNativeGesture && m_delegate) {
            if (View *v = m_delegate->viewForZoomingInScrollView(this))
                m_delegate->scrollViewDidEndZooming(this, v, m_zoom);
        }
    }
    return View::event(event);
}

void ScrollView::setZoomScale(double scale, bool)
{
    // zoomBy takes a factor relative to the current scale, hence the division; the anchor is the
    // middle of the visible area.
    zoomBy(scale / m_zoom, contentOffset() + QPointF(frame().width() / 2, frame().height() / 2));
}

void ScrollView::zoomBy(double factor, const QPointF &anchor)
{
    const double scale = std::clamp(m_zoom * factor, m_minZoom, m_maxZoom);
    View *view = m_delegate ? m_delegate->viewForZoomingInScrollView(this) : nullptr;
    if (!view || scale == m_zoom) {
        // With no view to zoom, just the scale is remembered, without a change of layout or a call
        // to the delegate.
        if (!view) m_zoom = scale;
        return;
    }
    // The size at scale 1, taken at the first zoom. Later sizes are computed from it, so rounding
    // does not build up over many small steps.
    if (m_zoomBase.isEmpty()) m_zoomBase = view->frame().size() / m_zoom;
    const double k = scale / m_zoom;
    m_zoom = scale;
    // The zoomed view grows from its top left; its subviews follow by their autoresizing.
    const QSizeF size = m_zoomBase * scale;
    view->setFrame(QRectF(view->frame().topLeft(), size));
    // Comes before the clamp below, whose upper limit depends on the new content size.
    setContentSize(size);
    const QPointF inView = anchor - contentOffset();
    // Keeps the anchored point at its place on screen. With offset 100 and anchor 300 the point is
    // 200 into the view; doubling the scale moves it to 600, so the offset becomes 400. Close to
    // an edge the clamp takes precedence and the point may shift.
    applyOffset(clampOffset(anchor * k - inView));
    if (m_delegate) m_delegate->scrollViewDidZoom(this);
}

void ScrollView::keyboardChanged(bool shown)
{
    QWidget *focus = QApplication::focusWidget();
    // The notice reaches every scroll view, but only one that contains the focused widget makes
    // room.
    if (shown && (!focus || !isAncestorOf(focus))) return;
    if (!shown) {
        if (m_keyboardInset > 0) {
            m_keyboardInset = 0;
            // Without the keyboard's share the range is shorter, so an offset that relied on it is
            // brought back inside.
            applyOffset(clampOffset(contentOffset()));
        }
        return;
    }
    const QRectF keyboard = Application::shared().keyboardFrame();
    const QRectF mine = convertRect(bounds(), nullptr);
    // The overlap of view and keyboard: a bottom edge at 800 and a keyboard top at 550 give 250,
    // and a view that ends above the keyboard gives 0. It has to be set before
    // scrollRectToVisible, which subtracts it from the visible area.
    m_keyboardInset = std::max(0.0, mine.bottom() - keyboard.top());
    // The field with focus, in content coordinates, with a little room around it.
    QPointF at;
    // Adds up the origins from the field up to this view, which gives its place on screen inside
    // the view; the offset then turns that into content coordinates.
    for (const QWidget *w = focus; w && w != this; w = w->parentWidget())
        at += View::widgetOrigin(w);
    const QRectF field(at + contentOffset(), focus->size());
    scrollRectToVisible(field.adjusted(0, -12, 0, 12), true);
}

} // namespace kit
