/*
 * Turns pages by painting snapshots of the old and the new page in one overlay view, which covers
 * the live views meanwhile. A turn starts in setViewControllers, onPan or onTap, which call
 * beginTurn to take the snapshots. A drag then writes the progress itself, while animateTurn has a
 * display link move it through frame. Either way endTurn closes the turn: it picks the pages that
 * stay, finishes their appearance calls and refills m_shown. m_turn is non-null exactly while a
 * turn runs, and animateTurn, frame and endTurn need it set.
 */
#include "platform/kit/navigation/page_view_controller.h"

#include "platform/kit/views/animation.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/page_curl.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr double kFlickSpeed = 300; // points a second that decide a released drag
constexpr double kTapTilt = 0;      // tapped and set turns fold upright: the fast way to paint

// Quadratic ease-out: half the time covers three quarters of the way (1 - 0.5 * 0.5 = 0.75), so a
// turn starts fast and slows into its end.
double easeOut(double t)
{
    return 1 - (1 - t) * (1 - t);
}

// Turns move on the frame clock; with animations off and no stepped clock they land at once.
bool turnsAnimate()
{
    return animationsEnabled() || dynamic_cast<SteppedFrameClock *>(&FrameClock::current());
}

} // namespace

// The running turn: where it goes, its snapshots and its animation.
struct PageViewController::Turn
{
    // Guarded pointers: a controller deleted during the turn reads as null, and endTurn drops it.
    std::vector<QPointer<ViewController>> from;
    std::vector<QPointer<ViewController>> to;
    bool forward = true;
    bool byUser = false;
    bool dragging = false;
    // Set when the pages were sent their begin calls at the start, so that endTurn knows to send
    // the matching end calls.
    bool appearance = false;
    // 0 shows the old page and 1 the new one, whichever way the turn goes.
    double progress = 0;
    double tilt = 0;
    QPointF grab;
    QImage fromImage, toImage, backImage;
    CurlPainter curl;
    // Animation towards `target` on the frame clock.
    bool animating = false;
    // target is 1 to complete and 0 to snap back. It is still 0 during a drag, so a
    // setViewControllers call in the middle of one ends that turn as not completed.
    double target = 0, startProgress = 0, startTime = 0, duration = 0;
    std::unique_ptr<DisplayLink> link;
    std::function<void(bool)> completion;
};

// Paints the running turn from its snapshots alone. It reads the owner's m_turn afresh on each
// draw, so a change of progress needs no more than an update.
class PageViewController::TurnView : public View
{
public:
    explicit TurnView(PageViewController *owner, View *parent) : View(parent), m_owner(owner) {}

protected:
    void draw(QPainter &p, const QRectF &) override
    {
        Turn *t = m_owner->m_turn.get();
        if (!t) return;
        const bool vertical = !m_owner->horizontal();
        if (!m_owner->curl()) {
            paintSlide(p, bounds(), t->fromImage, t->toImage, t->progress, vertical, !t->forward,
                       m_owner->interPageSpacing());
            return;
        }
        TurnFrame f;
        f.vertical = vertical;
        f.tilt = t->tilt;
        // Forward the leaf is the page going away; back, the page coming in lands on it.
        f.leaf = t->forward ? t->fromImage : t->toImage;
        f.under = t->forward ? t->toImage : t->fromImage;
        f.leafBack = t->backImage;
        // A backward turn plays the curl in reverse: at progress 0.25 the incoming leaf is still
        // drawn 0.75 turned, and at 1 it lies flat.
        f.progress = t->forward ? t->progress : 1 - t->progress;
        t->curl.paint(p, bounds(), f);
    }

private:
    PageViewController *m_owner;
};

PageViewController::PageViewController(PageTransitionStyle style,
                                       PageNavigationOrientation orientation,
                                       const PageViewOptions &options, QObject *parent)
    : ViewController(parent), m_style(style), m_orientation(orientation), m_options(options)
{
}

PageViewController::~PageViewController() = default;

// Deleted controllers are skipped, so the list can be shorter than m_shown.
std::vector<ViewController *> PageViewController::viewControllers() const
{
    std::vector<ViewController *> out;
    for (const auto &vc : m_shown) {
        if (vc) out.push_back(vc);
    }
    return out;
}

std::vector<GestureRecognizer *> PageViewController::gestureRecognizers() const
{
    // viewDidLoad creates the recognizers, so the view is loaded first; the cast lets a const
    // getter do that.
    const_cast<PageViewController *>(this)->view();
    return {m_pan, m_tap};
}

bool PageViewController::isTurning() const
{
    return m_turn != nullptr;
}

double PageViewController::turnProgress() const
{
    return m_turn ? m_turn->progress : 0;
}

QImage PageViewController::turnSnapshot()
{
    return m_turnView ? m_turnView->snapshot(true) : QImage();
}

void PageViewController::viewDidLoad()
{
    m_turnView = new TurnView(this, view());
    m_turnView->setHidden(true);
    m_pan = new PanGestureRecognizer([this](GestureRecognizer *g) { onPan(g); });
    m_tap = new TapGestureRecognizer([this](GestureRecognizer *g) { onTap(g); });
    view()->addGestureRecognizer(m_pan);
    view()->addGestureRecognizer(m_tap);
    // Pages set before the view was loaded were only recorded by install, so the front one gets
    // its place now.
    if (!m_shown.empty() && m_shown.front()) placePage(m_shown.front());
    layoutChildViews();
}

void PageViewController::layoutChildViews()
{
    if (!isViewLoaded()) return;
    for (const auto &vc : m_shown) {
        // viewIfLoaded keeps the layout from loading a view just to size it, and the superview
        // test passes over the back of a leaf, which is not in the hierarchy.
        if (vc && vc->viewIfLoaded() && vc->viewIfLoaded()->superview() == view())
            vc->viewIfLoaded()->setFrame(view()->bounds());
    }
    m_turnView->setFrame(view()->bounds());
}

// Reports the page alone. The back of its leaf is a child too, but its view is taken out again
// once its snapshot exists.
std::vector<ViewController *> PageViewController::shownChildren() const
{
    if (!m_shown.empty() && m_shown.front()) return {m_shown.front().data()};
    return {};
}

void PageViewController::placePage(ViewController *vc)
{
    View *v = vc->view();
    // Index 0 puts the page at the bottom, below the turn view and below a page that is still on
    // show.
    if (v->superview() != view()) view()->insertSubview(v, 0);
    v->setFrame(view()->bounds());
    v->setHidden(false);
}

namespace {

// Sends the appearance calls of an unanimated change to match the container's own state: none
// while it is off screen, begin and end when it has appeared, and begin alone in the states
// between.
void appear(ViewController *vc, bool appearing, AppearState parent)
{
    if (parent == AppearState::Disappeared) return;
    vc->beginAppearanceTransition(appearing, false);
    if (parent == AppearState::Appeared) vc->endAppearanceTransition();
}

// Takes a page out for good: its view first, if it has one, then its place among the children,
// then the controller itself.
void leave(ViewController *vc)
{
    if (View *v = vc->viewIfLoaded()) v->removeFromSuperview();
    vc->removeFromParentViewController();
    releaseController(vc);
}

bool contains(const std::vector<ViewController *> &list, const ViewController *vc)
{
    return std::find(list.begin(), list.end(), vc) != list.end();
}

} // namespace

// Swaps the pages without a turn. The old front page hears that it disappears before its view is
// removed, and the new one that it appears after its view is placed. Setting the same front page
// again sends neither call.
void PageViewController::install(const std::vector<ViewController *> &vcs)
{
    const std::vector<ViewController *> old = viewControllers();
    ViewController *oldFront = old.empty() ? nullptr : old.front();
    ViewController *newFront = vcs.empty() ? nullptr : vcs.front();
    if (oldFront && oldFront != newFront) appear(oldFront, false, appearState());
    for (ViewController *vc : old) {
        // A controller in both lists is kept. If it is no longer in front, say because it is now
        // the back of a leaf, only its view is removed.
        if (!contains(vcs, vc))
            leave(vc);
        else if (vc != newFront && vc->viewIfLoaded())
            vc->viewIfLoaded()->removeFromSuperview();
    }
    m_shown.clear();
    for (ViewController *vc : vcs) {
        addChildViewController(vc);
        m_shown.emplace_back(vc);
    }
    if (newFront && isViewLoaded()) placePage(newFront);
    if (newFront && newFront != oldFront) appear(newFront, true, appearState());
}

void PageViewController::setViewControllers(const std::vector<ViewController *> &vcs,
                                            PageNavigationDirection direction, bool animated,
                                            std::function<void(bool)> completion)
{
    if (m_turn) endTurn(m_turn->target >= 1); // a new set wins over a turn still running
    // A turn needs two different front pages to snapshot. A first set, an empty set, the same
    // front page or an unloaded view goes straight to install, and the completion then runs before
    // this call returns.
    const bool canAnimate = animated && turnsAnimate() && isViewLoaded() && !m_shown.empty() &&
                            m_shown.front() && !vcs.empty() && vcs.front() != m_shown.front();
    if (!canAnimate) {
        install(vcs);
        if (completion) completion(true);
        return;
    }
    beginTurn(vcs, direction == PageNavigationDirection::Forward, false);
    // beginTurn makes a fresh Turn, so the completion and the tilt can only be set after it.
    m_turn->completion = std::move(completion);
    m_turn->tilt = curl() ? kTapTilt : 0;
    animateTurn(1);
}

bool PageViewController::neighbours(bool forward, std::vector<ViewController *> &out)
{
    out.clear();
    if (!m_dataSource || m_shown.empty() || !m_shown.front()) return false;
    ViewController *front = m_shown.front();
    const auto ask = [&](ViewController *vc) {
        return forward ? m_dataSource->viewControllerAfter(this, vc)
                       : m_dataSource->viewControllerBefore(this, vc);
    };
    if (curl() && m_doubleSided) {
        // The leaf's back first, then the page after (or before) the back.
        ViewController *back = ask(front);
        // With pages A, a, B, where a is the back of A, going forward from A gives {B, a} and
        // going back from B gives {A, a}. A back with no page beyond it makes no turn.
        ViewController *next = back ? ask(back) : nullptr;
        if (!next) return false;
        // The page goes first: beginTurn and endTurn take the front entry as the page to show and
        // the second as the back of the leaf.
        out = {next, back};
        return true;
    }
    if (ViewController *next = ask(front)) {
        out = {next};
        return true;
    }
    return false;
}

// Needs a live front page in m_shown and at least one controller in `to`; the callers check both.
// It makes the new page a child and takes the snapshots, but leaves m_shown alone, so a turn that
// snaps back has little to undo.
void PageViewController::beginTurn(std::vector<ViewController *> to, bool forward, bool byUser)
{
    m_turn = std::make_unique<Turn>();
    for (ViewController *vc : viewControllers())
        m_turn->from.emplace_back(vc);
    for (ViewController *vc : to)
        m_turn->to.emplace_back(vc);
    m_turn->forward = forward;
    m_turn->byUser = byUser;
    ViewController *from = m_turn->from.front();
    ViewController *next = to.front();
    addChildViewController(next);
    // The new page must have its place and size before its snapshot is taken. It goes in beneath
    // the old one, which still covers it.
    placePage(next);
    m_turn->fromImage = from->view()->snapshot(true);
    m_turn->toImage = next->view()->snapshot(true);
    if (curl() && to.size() > 1 && to[1]) {
        ViewController *back = to[1];
        addChildViewController(back);
        View *bv = back->view();
        const bool placed = bv->superview() == view();
        // The back joins the hierarchy just long enough to be sized and painted.
        if (!placed) view()->insertSubview(bv, 0);
        bv->setFrame(view()->bounds());
        m_turn->backImage = paperBack(bv->snapshot(true), false, !horizontal());
        bv->removeFromSuperview();
    } else if (curl()) {
        // One-sided paper: the leaf's own print shows through its back.
        m_turn->backImage =
            paperBack(forward ? m_turn->fromImage : m_turn->toImage, true, !horizontal());
    }
    // The pages' appearance runs across the turn: will at its start, did at its end.
    m_turn->appearance = appearState() == AppearState::Appeared;
    if (m_turn->appearance) {
        from->beginAppearanceTransition(false, true);
        next->beginAppearanceTransition(true, true);
    }
    // From here the turn view hides the live pages; endTurn uncovers them.
    view()->bringSubviewToFront(m_turnView);
    m_turnView->setFrame(view()->bounds());
    m_turnView->setHidden(false);
    paintTurn();
}

void PageViewController::paintTurn()
{
    if (m_turnView) m_turnView->update();
}

// Runs the turn from wherever it is to 0 or 1, so a released drag goes on without a jump.
void PageViewController::animateTurn(double target)
{
    Turn &t = *m_turn;
    // Further events of the same pan are ignored from here on.
    t.dragging = false;
    if (!turnsAnimate()) {
        t.target = target;
        // endTurn frees the Turn, so t must not be touched after it.
        endTurn(target >= 1);
        return;
    }
    t.animating = true;
    t.target = target;
    t.startProgress = t.progress;
    t.startTime = FrameClock::current().now();
    // Time follows the distance left: a drag released at 0.8 towards 1 takes 0.35 * 0.2 = 0.07
    // seconds. The minimum of one frame keeps frame from dividing by zero when the drag has
    // already reached its target.
    t.duration =
        std::max(FrameClock::kFrameInterval, kTurnDuration * std::abs(target - t.progress));
    if (!t.link) t.link = std::make_unique<DisplayLink>([this](DisplayLink *) { frame(); });
}

void PageViewController::frame()
{
    Turn &t = *m_turn;
    const double elapsed = FrameClock::current().frameTime() - t.startTime;
    // The clamp holds the page at its start if the frame time lies before startTime, and on the
    // target if a late frame overshoots.
    const double share = std::clamp(elapsed / t.duration, 0.0, 1.0);
    // From 0.4 towards 1, half the time gives 0.4 + 0.6 * 0.75 = 0.85.
    t.progress = t.startProgress + (t.target - t.startProgress) * easeOut(share);
    if (share >= 1) {
        endTurn(t.target >= 1);
        return;
    }
    paintTurn();
}

void PageViewController::endTurn(bool completed)
{
    // Moved out first, so isTurning is already false and the delegate or the completion below can
    // start another turn. The local keeps this one alive until the function returns.
    std::unique_ptr<Turn> turn = std::move(m_turn);
    if (turn->link) {
        // The link may be calling us right now: stop it here, free it once it has returned.
        turn->link->setPaused(true);
        QMetaObject::invokeMethod(
            view(), [link = std::shared_ptr<DisplayLink>(std::move(turn->link))] {},
            Qt::QueuedConnection);
    }
    m_turnView->setHidden(true);
    std::vector<ViewController *> from, to;
    for (const auto &vc : turn->from) {
        if (vc) from.push_back(vc);
    }
    for (const auto &vc : turn->to) {
        if (vc) to.push_back(vc);
    }
    const std::vector<ViewController *> &stay = completed ? to : from;
    const std::vector<ViewController *> &go = completed ? from : to;
    // Goes by the flag from the start of the turn, not by the present state, so that each end call
    // has its begin.
    if (turn->appearance && !stay.empty() && !go.empty()) {
        if (!completed) {
            // Snapped back: the page that was coming goes, the page that was going stays.
            go.front()->beginAppearanceTransition(false, true);
            stay.front()->beginAppearanceTransition(true, true);
        }
        go.front()->endAppearanceTransition();
        stay.front()->endAppearanceTransition();
    }
    for (ViewController *vc : go) {
        // A leaf's back can be in both lists: after A turned to B the pages are {B, a}, and
        // turning back leads to {A, a}. Here a must stay a child.
        if (!contains(stay, vc)) leave(vc);
    }
    // Updated before the delegate and the completion run, so that they see the new pages.
    m_shown.clear();
    for (ViewController *vc : stay)
        m_shown.emplace_back(vc);
    for (ViewController *vc : stay) {
        if (vc != stay.front() && vc->viewIfLoaded()) vc->viewIfLoaded()->removeFromSuperview();
    }
    if (!stay.empty()) placePage(stay.front());
    // A turn by the user reports to the delegate; one set by the owner reports through its
    // completion, which gets true even when a newer set cut the turn short.
    if (turn->byUser && m_delegate) m_delegate->didFinishAnimating(this, true, from, completed);
    if (turn->completion) turn->completion(true);
}

void PageViewController::onPan(GestureRecognizer *g)
{
    auto *pan = static_cast<PanGestureRecognizer *>(g);
    const QPointF move = pan->translationInView(view());
    const double along = horizontal() ? move.x() : move.y();
    switch (g->state()) {
    case GestureRecognizer::Began: {
        if (m_turn) return; // a turn still animating keeps the pages until it lands
        std::vector<ViewController *> to;
        // Moving left or up pulls in the next page. The direction is fixed here for the whole
        // drag.
        const bool forward = along < 0;
        // With no page that way m_turn stays null, and the rest of the pan does nothing.
        if (!neighbours(forward, to)) return;
        if (m_delegate) m_delegate->willTransitionTo(this, to);
        beginTurn(to, forward, true);
        m_turn->dragging = true;
        // The pan has already moved by the time it is recognized; taking that off gives the point
        // where the finger went down. The fall through then applies that first stretch at once.
        m_turn->grab = pan->locationInView(view()) - move;
        [[fallthrough]];
    }
    case GestureRecognizer::Changed: {
        if (!m_turn || !m_turn->dragging) return;
        Turn &t = *m_turn;
        if (curl()) {
            const CurlPose pose = curlPoseForDrag(
                view()->bounds(), t.grab, pan->locationInView(view()), !horizontal(), !t.forward);
            t.tilt = pose.tilt;
            // The pose measures how far the leaf is turned, so a backward turn flips it here and
            // draw flips it back.
            t.progress = t.forward ? pose.progress : 1 - pose.progress;
        } else {
            // A slide covers the page and the gap: on a page 300 wide with a spacing of 20, a drag
            // of 160 gives 160 / 320 = 0.5. Dragging back past the start stays at 0.
            const double length =
                (horizontal() ? view()->bounds().width() : view()->bounds().height()) +
                interPageSpacing();
            t.progress = std::clamp((t.forward ? -along : along) / length, 0.0, 1.0);
        }
        paintTurn();
        return;
    }
    case GestureRecognizer::Ended: {
        if (!m_turn || !m_turn->dragging) return;
        const QPointF v = pan->velocityInView(view());
        // The sign is set so that a positive speed leads towards completing the turn, in both
        // directions.
        const double speed = (horizontal() ? v.x() : v.y()) * (m_turn->forward ? -1 : 1);
        // A flick outweighs the position: at 0.2 a speed of 400 completes the turn, and at 0.8 a
        // speed of -400 takes it back. Slower releases complete only past the half.
        const bool done = speed > kFlickSpeed || (speed > -kFlickSpeed && m_turn->progress > 0.5);
        animateTurn(done ? 1 : 0);
        return;
    }
    case GestureRecognizer::Cancelled:
    case GestureRecognizer::Failed:
        // An interrupted drag goes back to the old page and is reported as not completed.
        if (m_turn && m_turn->dragging) animateTurn(0);
        return;
    default:
        return;
    }
}

void PageViewController::onTap(GestureRecognizer *g)
{
    if (g->state() != GestureRecognizer::Ended || m_turn) return;
    const QPointF at = g->locationInView(view());
    const double share =
        horizontal() ? at.x() / view()->bounds().width() : at.y() / view()->bounds().height();
    if (share > 1.0 / 3 && share < 2.0 / 3) return; // the middle belongs to the owner
    // On a view 300 wide, a tap up to 100 goes back and one from 200 goes forward.
    const bool forward = share >= 2.0 / 3;
    std::vector<ViewController *> to;
    if (!neighbours(forward, to)) return;
    if (m_delegate) m_delegate->willTransitionTo(this, to);
    beginTurn(to, forward, true);
    m_turn->tilt = curl() ? kTapTilt : 0;
    // With animations off the turn lands inside this call, so the tilt has to be set before it.
    animateTurn(1);
}

} // namespace kit
