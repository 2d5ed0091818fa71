/*
 * Lays a controller over a window as a sliding side panel and takes it away again. presentDrawer
 * builds a host layer in the window, enters it in a map keyed by the drawer controller and slides
 * the panel in; later calls find the host through that map, and most accept a controller nested in
 * the drawer as well. dismissDrawer marks the host as closing, slides the panel out, and at the
 * end of the slide removes the map entry, releases the controller and deletes the host.
 */
#include "platform/kit/navigation/drawer.h"

#include "platform/kit/views/animation.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <map>

namespace kit {

namespace {

constexpr double kShadowWidth = 14;

// The drawer's edge casts a soft shadow on the screen behind it, so the drawer stands out
// however faint the dimming is.
class EdgeShadow : public View
{
public:
    EdgeShadow(View *parent, bool fromLeft) : View(parent), m_fromLeft(fromLeft)
    {
        // The strip lies over the dimmed screen, so it must not take the taps that are meant to
        // close the drawer.
        setUserInteractionEnabled(false);
    }
    void draw(QPainter &p, const QRectF &rect) override
    {
        QLinearGradient g(rect.topLeft(), rect.topRight());
        const QColor dark(0, 0, 0, 70), clear(0, 0, 0, 0);
        // The dark end is the one that touches the drawer: the strip's left end for a left drawer,
        // its right end for a right one.
        g.setColorAt(0, m_fromLeft ? dark : clear);
        g.setColorAt(1, m_fromLeft ? clear : dark);
        p.fillRect(rect, g);
    }

private:
    bool m_fromLeft;
};

// The layer over the window: the dimmed screen and the drawer's view.
class DrawerHost : public View
{
public:
    DrawerHost(Window *window, ViewController *from, ViewController *drawer,
               const DrawerConfig &config)
        : View(window->bounds(), window), m_from(from), m_drawer(drawer), m_config(config)
    {
        setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        m_dim = new View(bounds(), this);
        m_dim->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        m_dim->setBackgroundColor(Qt::black);
        m_dim->setAlpha(0);
        m_dim->addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer *g) {
            // m_drawer is a QPointer, so a tap after the controller has been destroyed does
            // nothing.
            if (g->state() == GestureRecognizer::Ended && m_drawer) dismissDrawer(m_drawer, true);
        }));
        m_shadow = new EdgeShadow(this, config.side == DrawerSide::Left);
        m_shadow->setAutoresizingMask(FlexibleHeight);
        addSubview(drawer->view());
        // The drawer starts just outside the window, so the first slide has somewhere to come
        // from.
        drawer->view()->setFrame(closedFrame());
        m_shadow->setFrame(shadowFrame(closedFrame()));
        // Even with the drawer closed the shadow's strip lies inside the window: a left drawer
        // then ends at x = 0 and its shadow covers 0 to 14. Alpha 0 is what hides it until the
        // slide.
        m_shadow->setAlpha(0);
        drawer->view()->setAutoresizingMask(FlexibleHeight);
    }

    QRectF openFrame() const
    {
        // A 300 point drawer in a 280 point window becomes 280 wide. In a window 1000 wide, a
        // right drawer of 300 opens at x = 700 and is closed at x = 1000.
        const double w = std::min(m_config.width, bounds().width());
        const double x = m_config.side == DrawerSide::Left ? 0 : bounds().width() - w;
        return QRectF(x, 0, w, bounds().height());
    }
    QRectF closedFrame() const
    {
        const QRectF open = openFrame();
        return open.translated(m_config.side == DrawerSide::Left ? -open.width() : open.width(), 0);
    }
    QRectF shadowFrame(const QRectF &drawer) const
    {
        const double x =
            m_config.side == DrawerSide::Left ? drawer.right() : drawer.left() - kShadowWidth;
        return QRectF(x, 0, kShadowWidth, drawer.height());
    }
    void slide(bool in, bool animated, std::function<void()> done)
    {
        // Cleared before anything moves, so that a layout pass during the slide, in or out, does
        // not snap the drawer to its open frame.
        m_open = false;
        const auto change = [this, in] {
            m_drawer->view()->setFrame(in ? openFrame() : closedFrame());
            m_shadow->setFrame(shadowFrame(in ? openFrame() : closedFrame()));
            m_shadow->setAlpha(in ? 1 : 0);
            m_dim->setAlpha(in ? m_config.dimAlpha : 0);
        };
        // m_open is set before done() runs, so the callback finds the host in its final state.
        const auto finish = [this, in, done = std::move(done)] {
            m_open = in;
            done();
        };
        if (animated)
            animate(m_config.duration, change, whileAlive(this, [finish](bool) { finish(); }));
        else {
            change();
            finish();
        }
    }

    void layoutSubviews() override
    {
        // The window was resized under the open drawer: it keeps its width, at its side.
        if (!m_open || !m_drawer) return;
        m_drawer->view()->setFrame(openFrame());
        m_shadow->setFrame(shadowFrame(openFrame()));
    }

    QPointer<ViewController> m_from;
    QPointer<ViewController> m_drawer;
    DrawerConfig m_config;
    View *m_dim = nullptr;
    View *m_shadow = nullptr;
    bool m_closing = false;
    // Slid fully in and not sliding out.
    bool m_open = false;
    // The keys of the screen behind, given back when the drawer goes.
    KeyboardFocus::UnderLayer m_keysBehind;
};

// Maps each shown drawer to its host. The controller pointer serves as a key; the host is held
// weakly because the window, as its parent, can delete it first.
std::map<const ViewController *, QPointer<DrawerHost>> &hosts()
{
    static std::map<const ViewController *, QPointer<DrawerHost>> map;
    return map;
}

DrawerHost *hostOf(const ViewController *vc)
{
    // The drawer itself, or a controller inside it (a navigation stack shown as the drawer).
    for (const ViewController *c = vc; c; c = c->parentViewController()) {
        auto it = hosts().find(c);
        // An entry whose host has been deleted counts as not shown, and the walk goes on to the
        // parent controller.
        if (it != hosts().end() && it->second) return it->second;
    }
    return nullptr;
}

} // namespace

void presentDrawer(ViewController *from, ViewController *drawer, const DrawerConfig &config,
                   bool animated)
{
    Window *window = from && from->viewIfLoaded() ? from->viewIfLoaded()->window() : nullptr;
    // A controller inside a drawer that is already showing counts as shown too. In each of these
    // cases nothing is presented and no host is made.
    if (!window || !drawer || hostOf(drawer)) return;
    auto *host = new DrawerHost(window, from, drawer, config);
    // Notes the focus before the layer shows and before the drawer's appearance calls run, since
    // either may move it.
    host->m_keysBehind.comes();
    host->raise();
    host->show();
    hosts()[drawer] = host;
    // Removes the key with the controller, so that a later controller at the same address is not
    // taken for a shown drawer.
    QObject::connect(drawer, &QObject::destroyed, [drawer] { hosts().erase(drawer); });
    drawer->beginAppearanceTransition(true, animated);
    QPointer<ViewController> guard(drawer);
    host->slide(true, animated, [guard] {
        if (guard) guard->endAppearanceTransition();
    });
}

void dismissDrawer(ViewController *drawer, bool animated, std::function<void()> completion)
{
    DrawerHost *host = hostOf(drawer);
    // A second dismissal during the slide starts no new one; its completion runs at once instead
    // of waiting for the slide to end.
    if (!host || host->m_closing) {
        if (completion) completion();
        return;
    }
    host->m_closing = true;
    // The caller may have passed a controller inside the drawer; the appearance calls go to the
    // one that was presented.
    ViewController *owner = host->m_drawer;
    // Has to come while the layer is still visible and before the disappearance calls, which may
    // clear the focus this step looks at.
    host->m_keysBehind.goes(host);
    owner->beginAppearanceTransition(false, animated);
    QPointer<DrawerHost> guard(host);
    host->slide(false, animated, [guard, completion] {
        if (guard) {
            ViewController *vc = guard->m_drawer;
            // If the controller was destroyed during the slide, vc is null, its entry is already
            // gone, and just the host remains to be removed.
            hosts().erase(vc);
            if (vc) {
                vc->endAppearanceTransition();
                // The view is taken off the host first, because deleting the host would delete its
                // child views with it.
                if (View *v = vc->viewIfLoaded()) v->removeFromSuperview();
                releaseController(vc);
            }
            // Deletion is deferred because this callback can run inside the host's own slide(),
            // which is the case without animation.
            guard->deleteLater();
            guard->hide();
        }
        if (completion) completion();
    });
}

bool isDrawerShown(const ViewController *drawer)
{
    const DrawerHost *host = hostOf(drawer);
    return host && !host->m_closing;
}

ViewController *drawerInWindow(const Window *window)
{
    for (const auto &[drawer, host] : hosts()) {
        if (host && !host->m_closing && host->parentWidget() == window) return host->m_drawer;
    }
    return nullptr;
}

void drawerPushViewController(ViewController *drawer, ViewController *vc)
{
    DrawerHost *host = hostOf(drawer);
    NavigationController *nav = nullptr;
    // The opener may itself be the navigation controller; if not, the stack that contains it is
    // used. With neither, vc has nowhere to go and is released.
    if (host && host->m_from) nav = dynamic_cast<NavigationController *>(host->m_from.data());
    if (host && host->m_from && !nav) nav = host->m_from->navigationController();
    if (!nav) {
        releaseController(vc);
        return;
    }
    // Pushed behind the drawer, which then slides away to show it.
    nav->pushViewController(vc, false);
    // Keeps the drawer above the screen just pushed, so that the slide out uncovers it.
    if (host) host->raise();
    dismissDrawer(drawer, true);
}

void drawerPresentViewController(ViewController *drawer, ViewController *vc, bool animated)
{
    DrawerHost *host = hostOf(drawer);
    if (!host || !host->m_drawer) {
        releaseController(vc);
        return;
    }
    // Presented from the drawer's outermost controller, even when the caller passed one nested in
    // it.
    host->m_drawer->presentViewController(vc, animated);
}

} // namespace kit
