// Modal presentation: the presented controller's view goes into a container laid over the
// window (or over the presenter's view for the current-context styles). Presentations are
// kept by the root-most controller of the presenting side, as on the platform.

#include "platform/kit/views/animation.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/alerts/popover.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"

#include <QPainter>
#include <QPainterPath>

namespace kit {

namespace {

ViewController *rootOf(ViewController *vc)
{
    // Only parent links are followed, not presenting ones. For a screen inside a navigation
    // controller inside a tab controller this ends at the tab controller, and a presented
    // controller without a parent is its own root.
    while (vc->parentViewController())
        vc = vc->parentViewController();
    return vc;
}

bool coversPresenter(ModalPresentationStyle s)
{
    // These two styles hide the presenter, so it gets disappear and appear calls. Under the other
    // styles it stays visible and its appearance state is left alone.
    return s == ModalPresentationStyle::FullScreen || s == ModalPresentationStyle::CurrentContext;
}

// The layer a presentation lives in: dims what is below for sheets, draws the arrow of a
// pop-over, and closes a pop-over on a tap outside it.
class PresentationContainer : public View
{
public:
    PresentationContainer(const QRectF &frame, bool dim) : View(frame), m_dim(dim) {}
    // Zero means no pop-over and no arrow. Otherwise it is the side of the content the arrow
    // sticks out from.
    int arrow = 0;
    // The pop-over's rectangle in this container's coordinates.
    QRectF content;
    // The rectangle pointed at, in the coordinates of the container's superview; draw() subtracts
    // the container's origin.
    QRectF anchor;

protected:
    void draw(QPainter &p, const QRectF &rect) override
    {
        if (m_dim) p.fillRect(rect, QColor(0, 0, 0, 90));
        if (!arrow) return;
        const QPointF a = anchor.center() - frame().topLeft();
        QPolygonF tri;
        const double h = 13, half = 13;
        // The tip follows the anchor but keeps 20 points from the content's corners. With content
        // from 100 to 420 and an anchor centred at 105, cx is 120 and the base runs from 107 to
        // 133. std::clamp needs its low bound not above the high one, so this counts on content at
        // least 40 points wide and high.
        const double cx = std::clamp(a.x(), content.left() + 20, content.right() - 20);
        const double cy = std::clamp(a.y(), content.top() + 20, content.bottom() - 20);
        // The base reaches one point into the content so that no gap shows between the two, and
        // the tip stands 13 points outside it.
        if (arrow == ArrowUp)
            tri << QPointF(cx - half, content.top() + 1) << QPointF(cx, content.top() - h)
                << QPointF(cx + half, content.top() + 1);
        else if (arrow == ArrowDown)
            tri << QPointF(cx - half, content.bottom() - 1) << QPointF(cx, content.bottom() + h)
                << QPointF(cx + half, content.bottom() - 1);
        else if (arrow == ArrowLeft)
            tri << QPointF(content.left() + 1, cy - half) << QPointF(content.left() - h, cy)
                << QPointF(content.left() + 1, cy + half);
        else
            tri << QPointF(content.right() - 1, cy - half) << QPointF(content.right() + h, cy)
                << QPointF(content.right() - 1, cy + half);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 250, 250));
        p.drawPolygon(tri);
    }

private:
    bool m_dim;
};

} // namespace

// Keeps host->m_presented and vc->m_presenting in step: present() sets both, and dismiss() clears
// both once the view has gone. The host passed in must be a root-most controller.
class PresentationHost
{
public:
    static void present(ViewController *host, ViewController *vc, bool animated,
                        std::function<void()> completion);
    static void dismiss(ViewController *host, bool animated, std::function<void()> completion);

private:
    static ModalPresentationStyle effectiveStyle(ViewController *vc, const Window *w);
};

// Turns the requested style into the one used on this device. present() and dismiss() both ask
// here, so they agree on whether the presenter is covered as long as the controller's style stays
// the same in between.
ModalPresentationStyle PresentationHost::effectiveStyle(ViewController *vc, const Window *w)
{
    ModalPresentationStyle s = vc->modalPresentationStyle();
    if (s == ModalPresentationStyle::Automatic) s = ModalPresentationStyle::PageSheet;
    if (s == ModalPresentationStyle::Popover && !w->profile().isPad() &&
        vc->popoverPresentationController()->adaptsToSheetWhenCompact)
        s = ModalPresentationStyle::PageSheet;
    return s;
}

void PresentationHost::present(ViewController *host, ViewController *vc, bool animated,
                               std::function<void()> completion)
{
    Window *w = host->viewIfLoaded() ? host->viewIfLoaded()->window() : nullptr;
    // A host holds one presentation at a time, and the window is needed to size the container. A
    // refused call drops its completion without running it.
    if (!w || host->m_presented || vc->m_presenting || vc == host) {
        qWarning("kit: cannot present: the presenter is not in a window or already presents");
        return;
    }
    finishAnimations();
    vc->m_keysBelow.comes();
    const ModalPresentationStyle style = effectiveStyle(vc, w);
    // Both links are set before vc->view() is called, so a viewDidLoad run from there can already
    // read presentingViewController() and inherit isDark() from the host.
    host->m_presented = vc;
    vc->m_presenting = host;

    const QRectF all = w->bounds();
    QRectF area = all;
    // The container goes into the window, so the host view's bounds are converted out of its own
    // coordinates. The host is the root-most controller, hence the area is that of the whole
    // containing screen.
    if (style == ModalPresentationStyle::CurrentContext ||
        style == ModalPresentationStyle::OverCurrentContext)
        area = host->view()->convertRect(host->view()->bounds(), nullptr);
    const bool sheet =
        style == ModalPresentationStyle::PageSheet || style == ModalPresentationStyle::FormSheet;
    auto *container = new PresentationContainer(area, sheet);
    container->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    vc->m_presentationView = container;

    View *v = vc->view();
    const EdgeInsets safe = w->profile().safeArea;
    QRectF target = container->bounds();
    // Tablet sheets are centred. In a 768 by 1024 window with a top inset of 20, a page sheet is
    // 704 by 964, leaving 32 points at each side and 30 above and below.
    if (sheet && w->profile().isPad()) {
        const QSizeF size = style == ModalPresentationStyle::FormSheet
                                ? QSizeF(540, 620)
                                : QSizeF(704, all.height() - safe.top - 40);
        target = QRectF(QPointF(), size);
        target.moveCenter(container->bounds().center());
        v->setCornerRadius(10);
        v->setClipsToBounds(true);
    } else if (sheet) {
        // Only the top edge moves, so the sheet still reaches the bottom. A height of 844 with a
        // top inset of 47 gives a sheet from 57 down, 787 high.
        target.setTop(safe.top + 10);
        v->setCornerRadius(10);
        v->setClipsToBounds(true);
    } else if (style == ModalPresentationStyle::Popover) {
        // Not null here, because the effective style is Popover only when the controller's own
        // style is.
        PopoverPresentationController *pop = vc->popoverPresentationController();
        QSizeF size = vc->preferredContentSize();
        if (size.isEmpty()) size = QSizeF(320, 480);
        // The container fills the window for this style, so window and container coordinates
        // match.
        target = pop->place(size, insetRect(all, safe));
        container->arrow = pop->arrowDirection();
        container->content = target;
        container->anchor = pop->anchorRect();
        v->setCornerRadius(13);
        v->setClipsToBounds(true);
        QPointer<ViewController> guard(vc);
        container->addGestureRecognizer(
            new TapGestureRecognizer([guard, target](GestureRecognizer *g) {
                // Taps within the content are ignored here. The guard covers a controller deleted
                // before the tap arrives.
                if (!guard || target.contains(g->locationInView(guard->m_presentationView))) return;
                // Copied out first, since the pop-over object belongs to the controller being
                // dismissed. As the completion it runs after the fade.
                auto outside = guard->popoverPresentationController()->dismissedByOutsideTap;
                guard->dismissViewController(true, outside);
            }));
    } else {
        v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    }
    container->addSubview(v);
    w->addSubview(container);

    const bool covers = coversPresenter(style);
    // The views are already in the window at this point, so viewWillAppear code can rely on that.
    if (covers) host->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    QPointer<ViewController> gh(host), gv(vc);
    // Guarded pointers, since either controller may be deleted while the animation runs. The
    // caller's completion comes last, when both appearance states are settled.
    auto finish = [gh, gv, covers, completion = std::move(completion)](bool) {
        if (covers && gh) gh->endAppearanceTransition();
        if (gv) gv->endAppearanceTransition();
        if (completion) completion();
    };
    // Without animation the completion runs before present() returns.
    if (!animated || !animationsEnabled()) {
        v->setFrame(target);
        finish(true);
        return;
    }
    const bool fade =
        style == ModalPresentationStyle::Custom || style == ModalPresentationStyle::Popover;
    if (fade) {
        v->setFrame(target);
        container->setAlpha(0);
        animate(
            0.25, [&] { container->setAlpha(1); }, std::move(finish));
    } else {
        // Starts one container height below its place: a target top of 57 in a container 844 high
        // begins at 901.
        v->setFrame(target.translated(0, container->bounds().height()));
        animate(
            0.35, [&] { v->setFrame(target); }, std::move(finish));
    }
}

void PresentationHost::dismiss(ViewController *host, bool animated,
                               std::function<void()> completion)
{
    ViewController *vc = host->m_presented;
    if (!vc) return;
    finishAnimations();
    // What the presented side itself presents goes first, without a show of its own.
    ViewController *upper = rootOf(vc);
    // Unanimated, so each nested finish runs before its call returns and the stack unwinds from
    // the top. If A shows B and B shows C, dismissing from A removes C at once and then fades B.
    if (upper->m_presented) dismiss(upper, false, {});
    Window *w = host->viewIfLoaded() ? host->viewIfLoaded()->window() : nullptr;
    const bool covers = w && coversPresenter(effectiveStyle(vc, w));
    vc->m_keysBelow.goes(vc->m_presentationView ? vc->m_presentationView.data()
                                                : vc->viewIfLoaded());
    vc->beginAppearanceTransition(false, animated);
    if (covers) host->beginAppearanceTransition(true, animated);
    QPointer<ViewController> gh(host), gv(vc);
    auto finish = [gh, gv, covers, completion = std::move(completion)](bool) {
        if (gv) {
            // The view leaves the container before the container is deleted, so the controller
            // keeps its view.
            if (View *v = gv->viewIfLoaded()) v->removeFromSuperview();
            delete gv->m_presentationView.data();
            gv->endAppearanceTransition();
        }
        if (covers && gh) gh->endAppearanceTransition();
        if (gh && gh->m_presented == gv) gh->m_presented = nullptr;
        if (gv) {
            // With this link gone, the deferred check in releaseController() finds the controller
            // unheld and deletes it, unless something has taken it in by then.
            gv->m_presenting = nullptr;
            releaseController(gv);
        }
        // Both links are clear by now, so the completion may present again on the same host. Until
        // then present() refuses, as m_presented is still set.
        if (completion) completion();
    };
    View *container = vc->m_presentationView;
    if (!animated || !animationsEnabled() || !container) {
        finish(true);
        return;
    }
    animate(
        0.25, [&] { container->setAlpha(0); }, std::move(finish));
}

void ViewController::presentViewController(ViewController *vc, bool animated,
                                           std::function<void()> completion)
{
    if (!vc) return;
    PresentationHost::present(rootOf(this), vc, animated, std::move(completion));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    ViewController *root = rootOf(this);
    // What this side presents is closed first; otherwise this side itself is closed through its
    // presenter. If A shows B and B shows C, a call on B closes C, and so does a call on C. With
    // neither link set the completion is not run.
    if (root->m_presented)
        PresentationHost::dismiss(root, animated, std::move(completion));
    else if (root->m_presenting)
        PresentationHost::dismiss(root->m_presenting, animated, std::move(completion));
}

} // namespace kit
