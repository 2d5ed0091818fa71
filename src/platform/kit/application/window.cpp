/*
 * Runs a top-level view: it swaps and sizes the root controller, passes on size, style and
 * appearance changes, and turns window events into gesture input and application state.
 * makeKeyAndVisible places and shows the window before attaching the pointer filter. From then on
 * eventFilter receives the platform window's events, and watchPointerSource moves the filter when
 * that window is replaced. m_profile.size is updated with each size announced to the root
 * controller, which lets resizeEvent tell a new size from one already handled.
 */
#include "platform/kit/application/window.h"

#include "platform/kit/application/application.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/foundation/notification_center.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QTouchEvent>
#include <QWindow>

namespace kit {

Window::Window(const DeviceProfile &profile)
    : View(QRectF(QPointF(), profile.size)), m_profile(profile)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setBackgroundColor(profile.dark ? Qt::black : Qt::white);
    setAttribute(Qt::WA_AcceptTouchEvents);
    Application::shared().addWindow(this);
}

Window::~Window()
{
    Application::shared().removeWindow(this);
    // A root with a QObject parent belongs to that parent; the pointer reads null if the
    // controller is already gone.
    if (m_root && !m_root->parent()) delete m_root.data();
}

void Window::setRootViewController(ViewController *vc)
{
    if (vc == m_root) return;
    const bool shown = isVisible();
    if (ViewController *old = m_root) {
        if (shown) old->beginAppearanceTransition(false, false);
        if (old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
        if (shown) old->endAppearanceTransition();
        // Cleared before the release, so isRootOfAnyWindow no longer finds the old controller here
        // while releaseController runs.
        m_root = nullptr;
        releaseController(old);
    }
    m_root = vc;
    if (!vc) return;
    View *v = vc->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Index 0 puts the root view beneath whatever is already laid over the window.
    insertSubview(v, 0);
    // In a window not yet shown the appearance calls wait for makeKeyAndVisible, so the controller
    // does not hear them early.
    if (shown) {
        vc->beginAppearanceTransition(true, false);
        vc->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible()
{
    Application::shared().makeKey(this);
    // On a visible window only the key status changes; going on would repeat the root's appearance
    // calls.
    if (isVisible()) return;
    placeOnScreen();
    show();
    installPointerFilter();
    if (m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow() == this;
}

bool Window::isRootOfAnyWindow(const ViewController *vc)
{
    for (Window *w : Application::shared().windows()) {
        if (w->m_root == vc) return true;
    }
    return false;
}

void Window::transitionToSize(const QSizeF &size)
{
    if (m_root) m_root->viewWillTransitionToSize(size);
    // Stored before setFrame, so the resize event that follows finds the size known and does not
    // tell the controller again.
    m_profile.size = size;
    setFrame(QRectF(frame().topLeft(), size));
}

void Window::setDarkStyle(bool dark)
{
    if (m_profile.dark == dark) return;
    m_profile.dark = dark;
    setBackgroundColor(dark ? Qt::black : Qt::white);
    if (m_root) m_root->traitCollectionDidChange();
}

void Window::resizeEvent(QResizeEvent *event)
{
    // Resized from outside (the window manager, the user's drag): the controllers hear of
    // the new size before the views follow it, as on a rotation.
    const QSizeF size(event->size());
    // Widget sizes are whole pixels, so the stored size is rounded to compare: 375.4 by 812
    // matches an event of 375 by 812, and the stored fraction stays.
    if (size != m_profile.size.toSize()) {
        if (m_root) m_root->viewWillTransitionToSize(size);
        m_profile.size = size;
    }
    View::resizeEvent(event);
}

// childAt may land on a plain widget inside a view, so the walk goes up to the nearest View,
// ending at the window itself.
View *Window::hitTest(const QPointF &pos) const
{
    QWidget *w = childAt(pos.toPoint());
    for (; w && w != this; w = w->parentWidget()) {
        if (auto *v = dynamic_cast<View *>(w)) return v;
    }
    return const_cast<Window *>(this);
}

QImage Window::screenshot(double scale)
{
    return snapshot(true, scale <= 0 ? m_profile.scale : scale);
}

void Window::layoutSubviews()
{
    // An unloaded view is left alone, so layout does not force it to load.
    if (m_root && m_root->viewIfLoaded()) m_root->viewIfLoaded()->setFrame(bounds());
}

void Window::installPointerFilter()
{
    // Set before winId(), which may create the platform window and raise WinIdChange:
    // watchPointerSource does nothing while this is false.
    m_feedsPointer = true;
    winId();
    watchPointerSource();
}

// Qt replaces a window's platform window when its surface must change (the first web page or
// other GPU-drawn widget in it): the pointer then comes through the new one, and a touch the
// old one began never ends there, so the gestures hear it cancelled.
void Window::watchPointerSource()
{
    QWindow *handle = windowHandle();
    if (!m_feedsPointer || !handle || handle == m_pointerSource) return;
    // The old one is mostly gone by now.
    if (m_pointerSource) m_pointerSource->removeEventFilter(this);
    // m_pointerSource turns null when the old platform window is destroyed, so this separate flag
    // remembers that there was one. The first attachment sends no cancel.
    if (m_pointerWatched) detail::feedPointer(this, detail::PointerPhase::Cancel, QPointF());
    // Left true, it would make eventFilter go on skipping the mouse events Qt makes from touches.
    m_touchActive = false;
    handle->installEventFilter(this);
    m_pointerSource = handle;
    m_pointerWatched = true;
}

bool Window::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange) watchPointerSource();
    return View::event(event);
}

bool Window::eventFilter(QObject *, QEvent *event)
{
    using detail::PointerPhase;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->source() == Qt::MouseEventSynthesizedByQt && m_touchActive)
            return false; // already fed as a touch
        // A move reports no single button, so the held buttons are tested; press and release are
        // tested by button() below.
        if (event->type() == QEvent::MouseMove && !(me->buttons() & Qt::LeftButton)) return false;
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton)
            return detail::secondaryClick(this, me->position());
        if (event->type() != QEvent::MouseMove && me->button() != Qt::LeftButton) return false;
        const PointerPhase phase = event->type() == QEvent::MouseButtonPress ? PointerPhase::Down
                                   : event->type() == QEvent::MouseMove      ? PointerPhase::Move
                                                                             : PointerPhase::Up;
        return detail::feedPointer(this, phase, me->position());
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *te = static_cast<QTouchEvent *>(event);
        if (te->points().isEmpty()) return false;
        // Only the first point is followed; further fingers do not reach the gestures from here.
        const QPointF pos = te->points().first().position();
        PointerPhase phase = PointerPhase::Move;
        if (event->type() == QEvent::TouchBegin)
            phase = PointerPhase::Down;
        else if (event->type() == QEvent::TouchEnd)
            phase = PointerPhase::Up;
        else if (event->type() == QEvent::TouchCancel)
            phase = PointerPhase::Cancel;
        m_touchActive = phase == PointerPhase::Down || phase == PointerPhase::Move;
        detail::feedPointer(this, phase, pos);
        // Touches go on to the widgets whatever the gestures made of them, whereas a mouse event
        // stops here when feedPointer returns true.
        return false;
    }
    default:
        return false;
    }
}

void Window::setFullScreen(bool full)
{
    if (full == isFullScreen()) return;
    if (full)
        showFullScreen();
    else
        showNormal();
}

void Window::changeEvent(QEvent *event)
{
    View::changeEvent(event);
    // Maximizing also raises WindowStateChange; comparing with the last posted state posts only
    // real full-screen switches. The state is stored before posting, so a change event raised by
    // an observer does not post it again.
    if (event->type() == QEvent::WindowStateChange && isFullScreen() != m_fullScreenPosted) {
        m_fullScreenPosted = isFullScreen();
        fnd::Dict info;
        info.set(QStringLiteral("fullScreen"), m_fullScreenPosted);
        fnd::NotificationCenter::defaultCenter().post(QLatin1String(kFullScreenChanged), {}, info);
    }
    // Only the key window drives the application state, but the full-screen notice above is posted
    // for other windows too.
    if (!isKeyWindow()) return;
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        Application::shared().changeState(Application::State::Background);
    else if (event->type() == QEvent::ActivationChange)
        Application::shared().changeState(isActiveWindow() ? Application::State::Active
                                                           : Application::State::Background);
}

} // namespace kit
