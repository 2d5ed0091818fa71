/*
 * Keeps the child controllers as a stack whose last entry is the one on screen, with a bar and a
 * toolbar laid over its view. Push, pop and setViewControllers change the child list first, then
 * hand over to transition, which moves the views and ends with a callback that finishes the parent
 * bookkeeping. The edge swipe takes its own path: the stack stays as it is while the finger moves,
 * and shrinks only once the swipe has completed. Both paths set m_transitioning, which blocks a
 * new swipe and keeps layout from resetting the frame of a view that is moving.
 */
#include "platform/kit/navigation/navigation_controller.h"

#include "platform/kit/views/animation.h"
#include "platform/kit/application/window.h"

namespace kit {

namespace {
constexpr double kPushDuration = 0.35;
// Share of the width that the lower screen travels while the upper one travels all of it: at 320
// wide, 96 against 320.
constexpr double kParallax = 0.3;
} // namespace

NavigationController::NavigationController(ViewController *root, QObject *parent)
    : ViewController(parent)
{
    // The root arrives without a transition, so its did-move call is made here; its view is put in
    // by viewDidLoad.
    if (root) {
        addChildViewController(root);
        root->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController()
{
    // The recognizer must not keep a pointer to a destroyed delegate; one that someone else set is
    // left alone.
    if (m_popGesture && m_popGesture->delegate() == this) m_popGesture->setDelegate(nullptr);
}

ViewController *NavigationController::topViewController() const
{
    const auto vcs = viewControllers();
    return vcs.empty() ? nullptr : vcs.back();
}

ViewController *NavigationController::visibleViewController() const
{
    ViewController *top = topViewController();
    if (ViewController *p = presentedViewController()) return p;
    return top;
}

std::vector<ViewController *> NavigationController::shownChildren() const
{
    if (ViewController *top = topViewController()) return {top};
    return {};
}

void NavigationController::loadView()
{
    // The toolbar and the bar have to stay the last two subviews, because transition counts back
    // from the end to place a screen beneath them.
    ViewController::loadView();
    View *v = view();
    m_bar = new NavigationBar(this);
    v->addSubview(m_bar);
    m_toolbar = new Toolbar;
    m_toolbar->setBackgroundColor(QColor(248, 248, 248));
    m_toolbar->setHidden(true);
    v->addSubview(m_toolbar);
}

void NavigationController::viewDidLoad()
{
    interactivePopGestureRecognizer();
    if (ViewController *top = topViewController()) {
        view()->insertSubview(top->view(), 0);
        top->view()->setFrame(contentFrame());
    }
    m_bar->refresh();
    refreshToolbar();
}

NavigationBar *NavigationController::navigationBar()
{
    // Called for its effect: loading the view is what creates m_bar.
    view();
    return m_bar;
}

Toolbar *NavigationController::toolbar()
{
    view();
    return m_toolbar;
}

ScreenEdgePanGestureRecognizer *NavigationController::interactivePopGestureRecognizer()
{
    if (!m_popGesture) {
        // The field is set before view() is called, so if that call loads the view and viewDidLoad
        // comes back here, no second recognizer is made.
        m_popGesture =
            new ScreenEdgePanGestureRecognizer([this](GestureRecognizer *g) { onPopGesture(g); });
        m_popGesture->edges = EdgeLeft;
        m_popGesture->setDelegate(this);
        view()->addGestureRecognizer(m_popGesture);
    }
    return m_popGesture;
}

bool NavigationController::gestureRecognizerShouldBegin(GestureRecognizer *)
{
    // The root has nothing beneath it to reveal, and a swipe may not start while another
    // transition is moving the views.
    return viewControllers().size() > 1 && !m_transitioning;
}

// Top safe area plus the bar's own height: an inset of 20 gives 64. Outside a window the current
// device profile stands in, and the view is not loaded just to answer.
double NavigationController::barHeight() const
{
    const Window *w = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
    return (w ? w->profile() : DeviceProfile::current()).safeArea.top + NavigationBar::kHeight;
}

// Room for the top screen. A translucent bar lets the content run beneath it, while an opaque one
// pushes the top edge down. The lower edge is read from the toolbar's current frame, so the
// toolbar must be placed before this is called.
QRectF NavigationController::contentFrame() const
{
    const View *v = viewIfLoaded();
    if (!v) return {};
    QRectF r = v->bounds();
    if (!m_barHidden && m_bar && !m_bar->isTranslucent()) r.setTop(barHeight());
    if (!m_toolbarHidden && m_toolbar) r.setBottom(m_toolbar->frame().top());
    return r;
}

void NavigationController::layoutChildViews()
{
    if (!m_bar) return;
    const QRectF b = view()->bounds();
    const double h = barHeight();
    // A hidden bar is parked just above the view rather than left in place, so running this method
    // inside an animation slides it in or out.
    m_bar->setFrame(QRectF(0, m_barHidden ? -h : 0, b.width(), h));
    const Window *w = view()->window();
    const double bottom = (w ? w->profile() : DeviceProfile::current()).safeArea.bottom;
    const double th = Toolbar::kHeight + bottom;
    m_toolbar->setFrame(QRectF(0, m_toolbarHidden ? b.height() : b.height() - th, b.width(), th));
    // During a transition the frames belong to the animation or the finger.
    if (!m_transitioning) {
        if (ViewController *top = topViewController(); top && top->viewIfLoaded())
            top->viewIfLoaded()->setFrame(contentFrame());
    }
    view()->bringSubviewToFront(m_toolbar);
    view()->bringSubviewToFront(m_bar);
}

// Appearing counts too, so children swapped while this controller is still coming on screen get
// their appearance calls.
bool NavigationController::hasAppeared() const
{
    return appearState() == AppearState::Appeared || appearState() == AppearState::Appearing;
}

// Expects the child list to be changed already, so topViewController() is the new top throughout.
// done runs exactly once on the direct paths, and at the end of the animation otherwise.
void NavigationController::transition(ViewController *from, ViewController *to, bool forward,
                                      bool animated, std::function<void()> done)
{
    finishAnimations();
    // With no view there is nothing to move; viewDidLoad will insert whichever controller is on
    // top by then.
    if (!isViewLoaded()) {
        done();
        return;
    }
    // Remembered so that each begin call below gets its matching end call, even if this
    // controller's own state changes meanwhile.
    const bool appeared = hasAppeared();
    View *toView = to->view();
    if (appeared && from) from->beginAppearanceTransition(false, animated);
    if (appeared) to->beginAppearanceTransition(true, animated);
    View *container = view();
    const QRectF content = contentFrame();
    const double w = content.width();
    View *fromView = from ? from->viewIfLoaded() : nullptr;
    // A pushed screen goes above the old one but under the two bars: with three subviews (old
    // screen, toolbar, bar) the index is 1. A popped-to screen goes to the very bottom, to be
    // uncovered.
    if (forward || !fromView)
        container->insertSubview(toView, int(container->subviews().size()) - 2);
    else
        container->insertSubview(toView, 0);
    m_transitioning = true;
    m_bar->refresh();
    refreshToolbar();
    QPointer<ViewController> guardFrom(from), guardTo(to);
    auto finish = [this, guardFrom, guardTo, appeared, done = std::move(done)](bool) {
        m_transitioning = false;
        // If B is pushed over A and popped again before this runs, A is the top once more and must
        // keep its view.
        if (guardFrom && guardFrom->viewIfLoaded() && guardFrom != topViewController())
            guardFrom->viewIfLoaded()->removeFromSuperview();
        if (appeared && guardFrom) guardFrom->endAppearanceTransition();
        if (appeared && guardTo) guardTo->endAppearanceTransition();
        // With m_transitioning cleared, the next layout gives the top its frame again, picking up
        // any size change made during the animation.
        view()->setNeedsLayout();
        done();
    };
    // On this path finish, and so done, has already run when transition returns.
    if (!animated || !fromView || !animationsEnabled()) {
        toView->setFrame(content);
        finish(true);
        return;
    }
    toView->setFrame(content.translated(forward ? w : -w * kParallax, 0));
    // The block captures locals by reference, so it relies on being run before this method
    // returns; only the completion is kept for later.
    animate(
        kPushDuration,
        [&] {
            toView->setFrame(content);
            fromView->setFrame(content.translated(forward ? -w * kParallax : w, 0));
        },
        whileAlive(this, std::move(finish)));
}

// Skips controllers that were destroyed or given another parent in the meantime, so one taken over
// elsewhere during the animation is not released.
void NavigationController::leaveStack(const std::vector<QPointer<ViewController>> &gone)
{
    for (const auto &vc : gone) {
        if (!vc || vc->parentViewController() != this) continue;
        vc->removeFromParentViewController();
        releaseController(vc);
    }
}

void NavigationController::pushViewController(ViewController *vc, bool animated)
{
    const auto vcs = viewControllers();
    // Null, or a controller already on the stack, is ignored.
    if (!vc || std::find(vcs.begin(), vcs.end(), vc) != vcs.end()) return;
    ViewController *from = topViewController();
    addChildViewController(vc);
    QPointer<ViewController> guard(vc);
    transition(from, vc, true, animated, [this, guard] {
        if (guard) guard->didMoveToParentViewController(this);
    });
}

ViewController *NavigationController::popViewController(bool animated)
{
    const auto vcs = viewControllers();
    if (vcs.size() < 2) return nullptr;
    // The target is the second from the top, so exactly one controller leaves and front() is
    // valid.
    return popToViewController(vcs[vcs.size() - 2], animated).front();
}

std::vector<ViewController *> NavigationController::popToViewController(ViewController *vc,
                                                                        bool animated)
{
    const auto vcs = viewControllers();
    auto it = std::find(vcs.begin(), vcs.end(), vc);
    if (it == vcs.end() || vc == vcs.back()) return {};
    // Popping A, B, C, D to B makes C and D leave, but the animation goes straight from D to B.
    std::vector<ViewController *> gone(it + 1, vcs.end());
    ViewController *from = vcs.back();
    // The stack shrinks at once, so the bar and the top are right during the animation; the
    // leaving controllers keep their parent until the transition ends.
    for (ViewController *g : gone) {
        g->willMoveToParentViewController(nullptr);
        // Erased from the list directly, because leaveStack acts only on controllers whose parent
        // is still this one.
        std::erase(m_children, QPointer<ViewController>(g));
    }
    std::vector<QPointer<ViewController>> guards(gone.begin(), gone.end());
    transition(from, vc, false, animated, [this, guards] { leaveStack(guards); });
    return gone;
}

std::vector<ViewController *> NavigationController::popToRootViewController(bool animated)
{
    const auto vcs = viewControllers();
    if (vcs.empty()) return {};
    return popToViewController(vcs.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<ViewController *> &list,
                                              bool animated)
{
    std::vector<ViewController *> next;
    for (ViewController *vc : list) {
        // Drops nulls and keeps the first of any duplicates: A, null, B, A becomes A, B.
        if (vc && std::find(next.begin(), next.end(), vc) == next.end()) next.push_back(vc);
    }
    const auto old = viewControllers();
    ViewController *from = old.empty() ? nullptr : old.back();
    ViewController *to = next.empty() ? nullptr : next.back();
    std::vector<ViewController *> gone;
    for (ViewController *vc : old) {
        if (std::find(next.begin(), next.end(), vc) == next.end()) {
            vc->willMoveToParentViewController(nullptr);
            gone.push_back(vc);
        }
    }
    m_children.clear();
    for (ViewController *vc : next) {
        if (vc->parentViewController() && vc->parentViewController() != this)
            vc->removeFromParentViewController();
        if (vc->parentViewController() != this) {
            vc->willMoveToParentViewController(this);
            vc->m_parent = this;
        }
        m_children.emplace_back(vc);
    }
    std::vector<QPointer<ViewController>> guards(gone.begin(), gone.end());
    auto done = [this, guards] { leaveStack(guards); };
    if (to && to != from) {
        // A new top that was not in the old stack slides in as a push; one that was there is
        // revealed as a pop. From A, B, C, the list A, D pushes and A, B pops.
        const bool forward = std::find(old.begin(), old.end(), to) == old.end();
        transition(from, to, forward, animated, done);
    } else {
        // An emptied stack has no incoming screen to animate, so the old view is just taken out.
        // If the top is unchanged, only the bar needs rebuilding, since the back button may
        // differ.
        if (from && !to && from->viewIfLoaded()) {
            if (hasAppeared()) from->beginAppearanceTransition(false, false);
            from->viewIfLoaded()->removeFromSuperview();
            if (hasAppeared()) from->endAppearanceTransition();
        }
        if (m_bar) m_bar->refresh();
        done();
    }
}

void NavigationController::removeViewController(ViewController *vc)
{
    // The top is refused because removing it needs a transition.
    if (!vc || vc == topViewController() || vc->parentViewController() != this) return;
    vc->willMoveToParentViewController(nullptr);
    leaveStack({QPointer<ViewController>(vc)});
    if (m_bar) m_bar->refresh();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == m_barHidden) return;
    m_barHidden = hidden;
    if (!isViewLoaded()) return;
    if (animated)
        animate(0.25, [this] { layoutChildViews(); });
    else
        layoutChildViews();
}

void NavigationController::setToolbarHidden(bool hidden, bool animated)
{
    if (hidden == m_toolbarHidden) return;
    m_toolbarHidden = hidden;
    if (!isViewLoaded()) return;
    // It must be visible before it slides in, but is hidden only after it has slid out. The
    // callback checks the flag again in case the toolbar was shown once more during the animation.
    if (!hidden) m_toolbar->setHidden(false);
    auto after = [this](bool) {
        if (m_toolbarHidden) m_toolbar->setHidden(true);
    };
    if (animated)
        animate(
            0.25, [this] { layoutChildViews(); }, whileAlive(this, after));
    else {
        layoutChildViews();
        after(true);
    }
}

void NavigationController::refreshToolbar()
{
    if (!m_toolbar) return;
    ViewController *top = topViewController();
    m_toolbar->setItems(top ? top->toolbarItems() : std::vector<BarButtonItem *>{});
}

void NavigationController::onPopGesture(GestureRecognizer *g)
{
    auto *pan = static_cast<PanGestureRecognizer *>(g);
    const auto vcs = viewControllers();
    switch (g->state()) {
    case GestureRecognizer::Began: {
        if (vcs.size() < 2 || m_transitioning) return;
        finishAnimations();
        m_interactiveFrom = vcs.back();
        m_interactiveTo = vcs[vcs.size() - 2];
        m_transitioning = true;
        const bool appeared = hasAppeared();
        if (appeared) {
            m_interactiveFrom->beginAppearanceTransition(false, true);
            m_interactiveTo->beginAppearanceTransition(true, true);
        }
        View *toView = m_interactiveTo->view();
        view()->insertSubview(toView, 0);
        toView->setFrame(contentFrame().translated(-contentFrame().width() * kParallax, 0));
        break;
    }
    case GestureRecognizer::Changed: {
        // A swipe that was turned down at Began leaves these null, so its later events do nothing.
        if (!m_interactiveFrom || !m_interactiveTo) return;
        const QRectF c = contentFrame();
        // At 320 wide, a drag of 80 gives p = 0.25: the upper screen sits at 80 and the lower one
        // at -72. Dragging left of the start stays at 0.
        const double p = std::clamp(pan->translationInView().x() / c.width(), 0.0, 1.0);
        m_interactiveFrom->view()->setFrame(c.translated(c.width() * p, 0));
        m_interactiveTo->view()->setFrame(c.translated(-c.width() * kParallax * (1 - p), 0));
        break;
    }
    case GestureRecognizer::Ended:
    case GestureRecognizer::Cancelled: {
        if (!m_interactiveFrom || !m_interactiveTo) return;
        const double w = contentFrame().width();
        // Past half the width, or a quick flick to the right, completes the pop; a cancelled
        // gesture never does.
        const bool complete =
            g->state() == GestureRecognizer::Ended &&
            (pan->translationInView().x() > w / 2 || pan->velocityInView().x() > 500);
        finishInteractive(complete);
        break;
    }
    default:
        break;
    }
}

void NavigationController::finishInteractive(bool complete)
{
    QPointer<ViewController> from = m_interactiveFrom, to = m_interactiveTo;
    // Cleared first so further gesture events are ignored while the views settle; m_transitioning
    // stays set until the end.
    m_interactiveFrom = m_interactiveTo = nullptr;
    const bool appeared = hasAppeared();
    const QRectF c = contentFrame();
    auto end = [this, from, to, complete, appeared](bool) {
        m_transitioning = false;
        if (!from || !to) return;
        if (complete) {
            from->viewIfLoaded()->removeFromSuperview();
            from->willMoveToParentViewController(nullptr);
            if (appeared) {
                from->endAppearanceTransition();
                to->endAppearanceTransition();
            }
            // The swiped controller was still on the stack until now, so the bar and toolbar can
            // be rebuilt for the new top only after this.
            leaveStack({from});
            m_bar->refresh();
            refreshToolbar();
        } else {
            to->viewIfLoaded()->removeFromSuperview();
            if (appeared) {
                // A cancelled swipe: the one below leaves again, the top comes back.
                to->beginAppearanceTransition(false, false);
                to->endAppearanceTransition();
                from->beginAppearanceTransition(true, false);
                from->endAppearanceTransition();
            }
        }
        view()->setNeedsLayout();
    };
    animate(
        0.2,
        [&] {
            if (from) from->view()->setFrame(complete ? c.translated(c.width(), 0) : c);
            if (to) to->view()->setFrame(complete ? c : c.translated(-c.width() * kParallax, 0));
        },
        whileAlive(this, end));
}

} // namespace kit
