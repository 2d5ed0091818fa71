/*
 * Drives a window from code as a user would, by building Qt mouse, wheel, gesture and key events
 * and sending them straight to the window or its widgets. Taps, drags and swipes come down to
 * press, move and release, which go through one sender that also runs the event loop after each
 * event. Two replaceable clocks supply time: a manual clock for long presses and a stepped frame
 * clock for flings. Where those are not installed, the calls that need them do nothing instead of
 * waiting. The remaining methods find and answer alerts, read and hide HUDs, settle animations and
 * take screenshots.
 */
#include "platform/kit/testing/test_driver.h"

#include "platform/foundation/clock.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace kit {

Driver::Driver(Window *window) : m_window(window) {}

Window *Driver::window() const
{
    // Looked up again on each call, so a driver made without a window follows the key window as it
    // changes. The result can be null, which callers check.
    return m_window ? m_window : Application::shared().keyWindow();
}

void Driver::send(int type, const QPointF &pos)
{
    Window *w = window();
    if (!w) return;
    // Asking for the id forces the native window into being; before that windowHandle() may be
    // null and the event would have no receiver.
    w->winId();
    QWindow *handle = w->windowHandle();
    if (!handle) return;
    const auto t = QEvent::Type(type);
    // Qt's convention: a move names no button of its own but reports the left one as held, while a
    // release names the left button and reports none held.
    const Qt::MouseButton button = t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons =
        t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(t, pos, pos, handle->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &ev);
    QCoreApplication::processEvents();
}

void Driver::press(const QPointF &p)
{
    send(QEvent::MouseButtonPress, p);
}

void Driver::moveTo(const QPointF &p)
{
    send(QEvent::MouseMove, p);
}

void Driver::release(const QPointF &p)
{
    send(QEvent::MouseButtonRelease, p);
}

void Driver::tapAt(const QPointF &p, int count)
{
    for (int i = 0; i < count; ++i) {
        press(p);
        release(p);
    }
}

void Driver::tap(const View *view)
{
    tap(view, view->bounds().center());
}

void Driver::tap(const View *view, const QPointF &local)
{
    // Pending layout passes place the view first.
    QCoreApplication::processEvents();
    tapAt(view->convertPoint(local, nullptr));
}

void Driver::longPress(const QPointF &p, double seconds)
{
    press(p);
    // With no manual clock this returns false and no time is added, so the press is released at
    // once and amounts to a tap.
    advanceClock(seconds);
    // Lets whatever the new time has triggered run while the button is still down.
    QCoreApplication::processEvents();
    release(p);
}

void Driver::drag(const QPointF &from, const QPointF &to, int steps)
{
    press(from);
    // At least one move is sent, and the last lands exactly on the end point: 4 steps from x = 0
    // to 100 move to 25, 50, 75 and 100. No frames are stepped between them, unlike dragAndHold().
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * (double(i) / steps));
    release(to);
}

namespace {
SteppedFrameClock *steppedClock()
{
    // Null when the current frame clock is of another kind; callers then skip stepping.
    return dynamic_cast<SteppedFrameClock *>(&FrameClock::current());
}
} // namespace

void Driver::stepFrames(int frames)
{
    if (SteppedFrameClock *c = steppedClock()) c->step(frames);
}

int Driver::waitForDeceleration()
{
    QCoreApplication::processEvents();
    SteppedFrameClock *c = steppedClock();
    return c ? c->settle() : 0;
}

void Driver::fling(const QPointF &from, const QPointF &to, int frames)
{
    dragAndHold(from, to, frames, 0);
    waitForDeceleration();
}

void Driver::dragAndHold(const QPointF &from, const QPointF &to, int frames, int restFrames)
{
    press(from);
    frames = std::max(1, frames);
    for (int i = 1; i <= frames; ++i) {
        // The frame goes first, so each move falls on a new frame and the drag has a speed in
        // frame time: 100 points over 5 frames is 20 a frame.
        stepFrames(1);
        moveTo(from + (to - from) * (double(i) / frames));
    }
    // Repeats the end point for a frame each, so the finger is at rest before it lifts.
    for (int i = 0; i < restFrames; ++i) {
        stepFrames(1);
        moveTo(to);
    }
    release(to);
}

namespace {
// Offers a wheel event to the widget under the point and then to its ancestors until one
// takes it, as the window system's own wheel events travel (sent ones would not).
void sendWheel(Window *w, const QPointF &pos, const QPoint &pixels, const QPoint &angle,
               Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase)
{
    QWidget *target = w->childAt(pos.toPoint());
    if (!target) target = w;
    for (; target; target = target->parentWidget()) {
        const QPointF local = target->mapFrom(w, pos);
        QWheelEvent ev(local, target->mapToGlobal(local), pixels, angle, Qt::NoButton, modifiers,
                       phase, false);
        // Qt events start out accepted; clearing the flag means that a handler has to accept
        // explicitly to end the search.
        ev.setAccepted(false);
        QCoreApplication::sendEvent(target, &ev);
        // The window is the last one asked, even if nothing took the event.
        if (ev.isAccepted() || target == w) break;
    }
    QCoreApplication::processEvents();
}
} // namespace

void Driver::wheel(const QPointF &pos, const QPoint &angleDelta, Qt::KeyboardModifiers modifiers)
{
    if (Window *w = window()) sendWheel(w, pos, QPoint(), angleDelta, modifiers, Qt::NoScrollPhase);
}

void Driver::touchpadScroll(const QPointF &pos, const QPoint &pixelDelta)
{
    if (Window *w = window())
        sendWheel(w, pos, pixelDelta, pixelDelta, Qt::NoModifier, Qt::ScrollUpdate);
}

void Driver::pinch(const QPointF &pos, double scale, int steps)
{
    Window *w = window();
    // A scale is a ratio, so zero and negative values have no per-step root to send.
    if (!w || scale <= 0) return;
    w->winId();
    QWindow *handle = w->windowHandle();
    const QPointF global = handle->mapToGlobal(pos);
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent ev(type, QPointingDevice::primaryPointingDevice(), 2, pos, pos, global,
                               value, QPointF());
        QCoreApplication::sendEvent(handle, &ev);
    };
    send(Qt::BeginNativeGesture, 0);
    steps = std::max(1, steps);
    // Each zoom event carries a relative change, and the factors multiply: a scale of 2 in 4 steps
    // sends about 0.189 each time, as 1.189 to the fourth power is 2.
    const double perStep = std::pow(scale, 1.0 / steps);
    for (int i = 0; i < steps; ++i)
        send(Qt::ZoomNativeGesture, perStep - 1);
    send(Qt::EndNativeGesture, 0);
    QCoreApplication::processEvents();
}

void Driver::edgeSwipe(double share, int steps)
{
    Window *w = window();
    if (!w) return;
    const double y = w->bounds().height() / 2;
    // Starts 2 points inside the left edge at mid-height; a share of 0.5 on a 400 point wide
    // window ends at x = 202.
    drag(QPointF(2, y), QPointF(2 + w->bounds().width() * share, y), steps);
}

void Driver::typeText(const QString &text)
{
    QWidget *target = QApplication::focusWidget();
    if (!target) return;
    for (const QChar c : text) {
        // The key code is 0, so the character reaches the widget only as the event's text.
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &up);
    }
}

void Driver::pressReturn()
{
    QWidget *target = QApplication::focusWidget();
    if (!target) return;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
}

void Driver::pressKey(int key, Qt::KeyboardModifiers modifiers)
{
    Window *w = window();
    QWidget *target = QApplication::focusWidget();
    // The application has no focus widget while its window is inactive; the window's own
    // remembered one is tried next, then the window itself.
    if (!target && w) target = w->focusWidget() ? w->focusWidget() : w;
    if (!target) return;
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &up);
    QCoreApplication::processEvents();
}

AlertController *Driver::topAlert() const
{
    Window *w = window();
    if (!w || !w->rootViewController()) return nullptr;
    AlertController *found = nullptr;
    for (ViewController *vc = w->rootViewController()->presentedViewController(); vc;
         vc = vc->presentedViewController()) {
        // Keeps walking after a match, so the alert presented last wins, even with another kind of
        // controller above it.
        if (auto *a = dynamic_cast<AlertController *>(vc)) found = a;
        // A controller that presents itself would keep this loop going for ever.
        if (vc->presentedViewController() == vc) break;
    }
    return found;
}

bool Driver::answerAlert(int actionIndex)
{
    AlertController *alert = topAlert();
    if (!alert) return false;
    const auto actions = alert->actions();
    if (actionIndex < 0 || actionIndex >= int(actions.size())) return false;
    if (Button *b = alert->buttonForAction(actions[size_t(actionIndex)]))
        tap(b);
    else
        alert->tapAction(actions[size_t(actionIndex)]); // a pop-over's cancel: a tap outside
    waitForAnimations();
    return true;
}

namespace {

std::vector<Hud *> showingHuds(const Window *window)
{
    std::vector<Hud *> huds;
    if (!window) return huds;
    // Hud has no meta-object of its own: the widgets are sorted by their C++ type.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (auto *hud = dynamic_cast<Hud *>(widget); hud && hud->isShowing()) huds.push_back(hud);
    }
    return huds;
}

} // namespace

QStringList Driver::hudTexts() const
{
    QStringList texts;
    for (Hud *hud : showingHuds(window())) {
        const QString detail = hud->detailsText();
        // A HUD with details reads as label/details, for example "Loading/3 of 5"; without them it
        // is the label alone.
        texts.append(detail.isEmpty() ? hud->labelText() : hud->labelText() + u'/' + detail);
    }
    return texts;
}

void Driver::hideHuds()
{
    for (Hud *hud : showingHuds(window()))
        hud->hide(false);
    waitForAnimations();
}

bool Driver::answerAlert(const QString &title)
{
    AlertController *alert = topAlert();
    if (!alert) return false;
    const auto actions = alert->actions();
    for (size_t i = 0; i < actions.size(); ++i) {
        // The match is exact, and of several actions with the same title the first is taken.
        if (actions[i]->title() == title) return answerAlert(int(i));
    }
    return false;
}

void Driver::waitForAnimations()
{
    // Handling an event can post further ones, so several rounds run, before finishing the
    // animations and again for what their completions post.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    finishAnimations();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // processEvents() leaves deferred deletes alone; without this, objects released with
    // deleteLater() would outlive the wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Driver::advanceClock(double seconds)
{
    auto *manual = dynamic_cast<fnd::ManualClock *>(&fnd::Clock::current());
    if (!manual) return false;
    manual->advance(seconds);
    return true;
}

QImage Driver::screenshot() const
{
    Window *w = window();
    return w ? w->screenshot() : QImage();
}

bool Driver::saveScreenshot(const QString &path) const
{
    const QImage img = screenshot();
    if (img.isNull()) return false;
    // Creates the missing parent folders, since saving an image does not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return img.save(path, "PNG");
}

} // namespace kit
