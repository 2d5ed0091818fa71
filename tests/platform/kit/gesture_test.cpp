/*
 * Feeds presses, moves and taps through the driver to recognizers attached to one area view, and
 * compares the states they report with an expected sequence. Recognizers added through watch()
 * write to a shared log, which tests clear between phases. Time moves by advancing the fixture's
 * manual clock, so long presses and double-tap waits need no real delay. Points are in window
 * coordinates, while the area starts 100 below the window's top.
 */
#include "kit_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"

#include <QPointer>
#include <QWindow>

namespace {

// The enum value is the index, so the names must stay in the order of State's values, and a new
// state needs a name here.
QString stateName(kit::GestureRecognizer::State s)
{
    static const char *names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
    return QString::fromLatin1(names[s]);
}

class GestureTest : public KitTest
{
protected:
    void SetUp() override
    {
        // The base creates the window that show() puts the screen in, so it has to run first.
        KitTest::SetUp();
        screen = new kit::ViewController;
        show(screen);
        area = new kit::View(QRectF(0, 100, 390, 600), screen->view());
    }
    // Logs "name state" each time the recognizer calls its target, reading the state at that
    // moment. A failure leaves no entry, as the pan test shows, so tests check it through state().
    // The name is captured by value because callers pass temporaries.
    kit::GestureRecognizer *watch(kit::GestureRecognizer *g, const QString &name)
    {
        g->addTarget([this, name](kit::GestureRecognizer *r) {
            log << name + QLatin1Char(' ') + stateName(r->state());
        });
        area->addGestureRecognizer(g);
        return g;
    }

    kit::ViewController *screen = nullptr;
    kit::View *area = nullptr;
    QStringList log;
};

TEST_F(GestureTest, LongPressThenDragReportsTheLongPressStates)
{
    auto *lp = watch(new kit::LongPressGestureRecognizer, QStringLiteral("lp"));
    driver.press(QPointF(100, 300));
    EXPECT_TRUE(log.isEmpty()) << "nothing before the press lasted long enough";
    driver.advanceClock(0.6);
    driver.moveTo(QPointF(140, 330));
    driver.moveTo(QPointF(200, 380));
    driver.release(QPointF(200, 380));
    EXPECT_EQ(log, QStringList({"lp began", "lp changed", "lp changed", "lp ended"}));
    EXPECT_EQ(lp->state(), kit::GestureRecognizer::Possible) << "ready for the next touch";
    // Window (200, 380) less the area's offset of 100 gives (200, 280); the location is still
    // readable after the recognizer has reset.
    EXPECT_EQ(lp->locationInView(area), QPointF(200, 280));
}

TEST_F(GestureTest, PanRequiringLongPressFailureStartsOnlyAfterItFails)
{
    auto *lp = static_cast<kit::LongPressGestureRecognizer *>(
        watch(new kit::LongPressGestureRecognizer, QStringLiteral("lp")));
    // With 30 allowed, the move to x 115 (15 away) keeps the long press alive, and the move to x
    // 140 (40 away) makes it fail.
    lp->allowableMovement = 30;
    auto *pan = watch(new kit::PanGestureRecognizer, QStringLiteral("pan"));
    pan->requireGestureRecognizerToFail(lp);

    driver.press(QPointF(100, 300));
    driver.moveTo(QPointF(115, 300)); // far enough for a pan, not for the long press to fail
    EXPECT_EQ(pan->state(), kit::GestureRecognizer::Possible);
    EXPECT_TRUE(log.isEmpty());
    driver.moveTo(QPointF(140, 300)); // the long press fails: the held pan begins
    EXPECT_EQ(lp->state(), kit::GestureRecognizer::Failed);
    // One move yields both entries: the failure releases the held pan, which begins and then
    // reports that same move as a change.
    EXPECT_EQ(log, QStringList({"pan began", "pan changed"}));
    driver.release(QPointF(140, 300));
    EXPECT_EQ(log, QStringList({"pan began", "pan changed", "pan ended"}));

    // Held long enough, the long press wins and the pan never starts.
    log.clear();
    driver.press(QPointF(100, 300));
    driver.advanceClock(0.6);
    driver.moveTo(QPointF(200, 300));
    driver.release(QPointF(200, 300));
    EXPECT_EQ(log, QStringList({"lp began", "lp changed", "lp ended"}));
}

TEST_F(GestureTest, ControlsKeepTheirTapsAndGesturesCancelTheirTouches)
{
    // The tap recognizer sits on the button's superview, so a touch on the button could reach
    // both; the button has to win.
    auto *tap = watch(new kit::TapGestureRecognizer, QStringLiteral("tap"));
    auto *button = new kit::Button(kit::Button::System, area);
    button->setFrame(QRectF(10, 10, 100, 44));
    QStringList events;
    button->addTarget(kit::TouchUpInside, [&](kit::Control *) { events << "up"; });
    button->addTarget(kit::TouchCancel, [&](kit::Control *) { events << "cancel"; });
    driver.tap(button);
    EXPECT_EQ(events, QStringList({"up"}));
    EXPECT_TRUE(log.isEmpty());
    driver.tapAt(QPointF(300, 500));
    EXPECT_EQ(log, QStringList({"tap ended"}));
    EXPECT_EQ(tap->state(), kit::GestureRecognizer::Possible);

    // A pan over the button takes the touch: the button hears it was cancelled.
    events.clear();
    watch(new kit::PanGestureRecognizer, QStringLiteral("pan"));
    // The button is at (10, 10) in the area, so its centre (50, 22) becomes (60, 132) in the
    // window, where the drag starts.
    const QPointF start = button->convertPoint(QPointF(50, 22), nullptr);
    driver.drag(start, start + QPointF(0, 120));
    EXPECT_EQ(events, QStringList({"cancel"}));
}

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail)
{
    auto *single = watch(new kit::TapGestureRecognizer, QStringLiteral("single"));
    auto *dbl = static_cast<kit::TapGestureRecognizer *>(
        watch(new kit::TapGestureRecognizer, QStringLiteral("double")));
    dbl->numberOfTapsRequired = 2;
    single->requireGestureRecognizerToFail(dbl);
    driver.tapAt(QPointF(200, 400));
    EXPECT_TRUE(log.isEmpty());
    // Without a second tap in this time the double tap fails, which lets the held single tap end.
    driver.advanceClock(0.4);
    EXPECT_EQ(log, QStringList({"single ended"}));
    log.clear();
    driver.tapAt(QPointF(200, 400), 2);
    EXPECT_EQ(log, QStringList({"double ended"}));
    // Lets any waiting time run out, to show that no single tap follows late.
    driver.advanceClock(1);
    EXPECT_EQ(log, QStringList({"double ended"}));
}

TEST_F(GestureTest, GesturesFollowTheWindowWhenItsPlatformWindowIsReplaced)
{
    // Qt replaces a shown window's platform window when its surface changes (the first web
    // page in it), as it does for a window that is made a child for a while.
    const auto replacePlatformWindow = [this] {
        // The guarded pointer turns null when the old platform window is destroyed, which proves
        // that a replacement took place.
        const QPointer<QWindow> old = window->windowHandle();
        QWidget holder;
        window->setParent(&holder);
        // Detaching before holder goes out of scope matters: a parent deletes its children, and
        // the fixture's unique_ptr owns this window. Changing the parent also hides the widget,
        // hence the show() that follows.
        window->setParent(nullptr, Qt::Window);
        window->show();
        ASSERT_TRUE(old.isNull()) << "the platform window was kept";
        ASSERT_TRUE(window->windowHandle());
    };
    auto *tap = watch(new kit::TapGestureRecognizer, QStringLiteral("tap"));
    watch(new kit::PanGestureRecognizer, QStringLiteral("pan"));
    // A fatal assertion inside the lambda returns only from the lambda, so this wrapper is what
    // stops the test.
    ASSERT_NO_FATAL_FAILURE(replacePlatformWindow());
    driver.tapAt(QPointF(200, 400));
    EXPECT_EQ(log, QStringList({"tap ended"}));

    // A drag under way when it is replaced ends there: cancelled, and the next touch is
    // taken as usual.
    log.clear();
    driver.press(QPointF(100, 300));
    driver.moveTo(QPointF(160, 300));
    ASSERT_NO_FATAL_FAILURE(replacePlatformWindow());
    EXPECT_EQ(log, QStringList({"pan began", "pan cancelled"}));
    log.clear();
    driver.tapAt(QPointF(200, 400));
    EXPECT_EQ(log, QStringList({"tap ended"}));
    EXPECT_EQ(tap->state(), kit::GestureRecognizer::Possible);
}

// Takes touches below y 400 in the window: the tap at 300 is refused before the recognizer reports
// anything, the one at 500 goes through.
class RefusingDelegate : public kit::GestureDelegate
{
public:
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *, const kit::Touch &t) override
    {
        return t.windowPos.y() > 400;
    }
};

TEST_F(GestureTest, DelegateFiltersTouches)
{
    RefusingDelegate delegate;
    auto *tap = watch(new kit::TapGestureRecognizer, QStringLiteral("tap"));
    tap->setDelegate(&delegate);
    driver.tapAt(QPointF(200, 300));
    EXPECT_TRUE(log.isEmpty());
    driver.tapAt(QPointF(200, 500));
    EXPECT_EQ(log, QStringList({"tap ended"}));
}

} // namespace
