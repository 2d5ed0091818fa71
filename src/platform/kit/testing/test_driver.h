#pragma once
// Drives the kit as a person would, for tests: taps, long presses, drags, edge swipes,
// typing, answering alerts, waiting for animations and taking screenshots. Pointer events
// go through the window like real ones, so gestures and controls see them in order. Waits
// that the app measures on the clock advance the installed fnd::ManualClock.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <Qt>

class QImage;
class QPoint;
class QWidget;

namespace kit {

class View;
class Window;
class AlertController;

class Driver
{
public:
    // The key window unless one is given.
    explicit Driver(Window *window = nullptr);

    Window *window() const;

    void press(const QPointF &windowPos);
    void moveTo(const QPointF &windowPos);
    void release(const QPointF &windowPos);

    void tapAt(const QPointF &windowPos, int count = 1);
    // Taps the centre of a view (or a point in its coordinates).
    void tap(const View *view);
    void tap(const View *view, const QPointF &local);
    // Holds for the seconds (advancing the manual clock, if one is installed), then lifts.
    void longPress(const QPointF &windowPos, double seconds = 0.6);
    void drag(const QPointF &from, const QPointF &to, int steps = 10);
    // A drag of `frames` moves, one frame of the stepped frame clock apart (when one is
    // installed), so the release has the speed of from->to over that time; the finger
    // lifts without resting. Then the frame clock runs until the motion settles.
    void fling(const QPointF &from, const QPointF &to, int frames = 6);
    // Like fling, but the finger rests `restFrames` before it lifts (no throw).
    void dragAndHold(const QPointF &from, const QPointF &to, int frames = 10, int restFrames = 10);
    // Mouse wheel notches (120 a notch) or touchpad pixels at a window point.
    void wheel(const QPointF &windowPos, const QPoint &angleDelta,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void touchpadScroll(const QPointF &windowPos, const QPoint &pixelDelta);
    // A touchpad pinch: scale > 1 zooms in, in `steps` steps around the window point.
    void pinch(const QPointF &windowPos, double scale, int steps = 5);
    // Steps the installed stepped frame clock until nothing moves (deceleration, bounce,
    // animated offsets); answers the frames stepped (0 without a stepped clock).
    static int waitForDeceleration();
    static void stepFrames(int frames);
    // From the left edge across the given share of the window's width.
    void edgeSwipe(double share = 0.6, int steps = 10);
    // Types into the widget with focus.
    void typeText(const QString &text);
    void pressReturn();
    // A key pressed and released on the widget with focus (else the window).
    void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // The alert on top of the window's presentations, if any.
    AlertController *topAlert() const;
    // Answers the top alert by the index of its action (in the order added) or by title.
    bool answerAlert(int actionIndex);
    bool answerAlert(const QString &title);

    // The HUDs showing anywhere in the window, each as its text, then "/" and its detail
    // when it has one; and all of them hidden at once.
    QStringList hudTexts() const;
    void hideHuds();

    // Lets queued work and running animations finish.
    void waitForAnimations();
    // Moves the manual clock, when one is installed; false otherwise.
    static bool advanceClock(double seconds);

    QImage screenshot() const;
    bool saveScreenshot(const QString &path) const;

private:
    void send(int type, const QPointF &windowPos);
    Window *m_window;
};

} // namespace kit
