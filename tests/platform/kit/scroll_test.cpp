/*
 * Exercises frame-driven scrolling: display links on a stepped clock, then drags, glides,
 * bouncing, paging, wheel input, zooming and making room for the keyboard. The driver feeds input
 * and steps frames, the scroll view reports to a Recorder set as its delegate, and the tests
 * compare the recorded calls and offsets with the final position. dragAndHold() takes the number
 * of frames the finger moves and then the number it rests; a rest of 0 leaves speed for a glide.
 * Offsets are mostly read after waitForDeceleration(), since movement happens only as frames are
 * stepped.
 */
#include "kit_fixture.h"

#include "platform/kit/views/display_link.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/lists/scroll_view.h"

#include <cmath>

namespace {

// Delegate that writes down what the scroll view reports. It can also step in, by redirecting the
// resting place or by naming the view to zoom.
class Recorder : public kit::ScrollViewDelegate
{
public:
    void scrollViewDidScroll(kit::ScrollView *sv) override
    {
        // Stores the offset at the time of the call, so a test can go over the whole path and not
        // just the end of it.
        offsets.push_back(sv->contentOffset());
    }
    void scrollViewWillBeginDragging(kit::ScrollView *) override { log << "willBeginDragging"; }
    void scrollViewWillEndDragging(kit::ScrollView *, QPointF velocity, QPointF *target) override
    {
        log << "willEndDragging";
        lastVelocity = velocity;
        projected = *target;
        // target is both input and output. The scroll view's own projection is saved first, then
        // replaced if the test asked for another place.
        if (redirect) *target = *redirect;
    }
    void scrollViewDidEndDragging(kit::ScrollView *, bool decelerate) override
    {
        log << (decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(kit::ScrollView *) override
    {
        log << "willBeginDecelerating";
    }
    void scrollViewDidEndDecelerating(kit::ScrollView *) override { log << "didEndDecelerating"; }
    void scrollViewDidEndScrollingAnimation(kit::ScrollView *) override
    {
        log << "didEndScrollingAnimation";
    }
    // Null until a test sets zoomView, so the other tests offer nothing to zoom.
    kit::View *viewForZoomingInScrollView(kit::ScrollView *) override { return zoomView; }
    void scrollViewDidZoom(kit::ScrollView *) override { ++zooms; }

    QStringList log;
    std::vector<QPointF> offsets;
    QPointF lastVelocity;
    QPointF projected;
    std::optional<QPointF> redirect;
    kit::View *zoomView = nullptr;
    int zooms = 0;
};

class ScrollTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        screen = new kit::ViewController;
        show(screen);
        scroll = new kit::ScrollView(QRectF(0, 0, 390, 844), screen->view());
        // With an 844 point viewport this puts the maximum offset at 5000 - 844 = 4156.
        scroll->setContentSize(QSizeF(390, 5000));
        scroll->setDelegate(&recorder);
    }
    void TearDown() override
    {
        // The recorder belongs to the fixture, so it is detached before the base class tears down.
        // This uses the scroll pointer, so a test that destroys the view has to store a new one.
        scroll->setDelegate(nullptr);
        KitTest::TearDown();
    }

    kit::SteppedFrameClock frames;
    kit::ViewController *screen = nullptr;
    kit::ScrollView *scroll = nullptr;
    Recorder recorder;
};

TEST(DisplayLinkTest, CallsOncePerFrameUntilPausedOrInvalidated)
{
    kit::SteppedFrameClock frames;
    std::vector<double> stamps;
    kit::DisplayLink link([&](kit::DisplayLink *l) { stamps.push_back(l->timestamp()); });
    frames.step(3);
    // The link runs from construction on; nothing has to start it.
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_NEAR(stamps[2] - stamps[1], kit::FrameClock::kFrameInterval, 1e-9);
    link.setPaused(true);
    frames.step(2);
    EXPECT_EQ(stamps.size(), 3u) << "a paused link is not called";
    EXPECT_FALSE(frames.hasSubscribers()) << "nothing keeps the clock ticking";
    link.setPaused(false);
    frames.step();
    EXPECT_EQ(stamps.size(), 4u);
    link.invalidate();
    // Clearing the pause is what revived the link above; after invalidate() it must have no
    // effect.
    link.setPaused(false);
    frames.step(2);
    EXPECT_EQ(stamps.size(), 4u) << "an invalidated link never comes back";
}

TEST(DisplayLinkTest, ALinkRemovedDuringAFrameIsNotCalledAgain)
{
    kit::SteppedFrameClock frames;
    int a = 0, b = 0;
    std::unique_ptr<kit::DisplayLink> second;
    kit::DisplayLink first([&](kit::DisplayLink *) {
        ++a;
        // Destroys the other link while the clock is in the middle of a frame. On the second frame
        // the pointer is already null and this does nothing.
        second.reset();
    });
    // Created after the first link, so the test counts on links being called in order of creation.
    // The first callback then removes this one before its turn in the same frame, and b stays 0.
    second = std::make_unique<kit::DisplayLink>([&](kit::DisplayLink *) { ++b; });
    frames.step(2);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0);
}

TEST_F(ScrollTest, AFlingDeceleratesAndStopsWithOneEndCall)
{
    // The finger moves 300 points up in 6 frames and lifts without a rest, so the release carries
    // speed.
    driver.dragAndHold(QPointF(200, 700), QPointF(200, 400), 6, 0);
    EXPECT_EQ(recorder.log, QStringList({"willBeginDragging", "willEndDragging",
                                         "didEndDragging decelerate", "willBeginDecelerating"}));
    EXPECT_GT(recorder.lastVelocity.y(), 1.0) << "points a millisecond, towards the end";
    // Read before more frames are stepped: this is where the drag ended and the glide begins.
    const double released = scroll->contentOffset().y();
    EXPECT_TRUE(scroll->isDecelerating());
    const int steps = driver.waitForDeceleration();
    EXPECT_GT(steps, 30) << "it glides over many frames";
    EXPECT_FALSE(scroll->isMoving());
    EXPECT_EQ(recorder.log.count("didEndDecelerating"), 1);
    const double rest = scroll->contentOffset().y();
    EXPECT_GT(rest, released + 300);
    EXPECT_NEAR(rest, recorder.projected.y(), 5) << "it stops where it said it would";
    // The glide only slows down: steps between frames shrink.
    double lastStep = 1e9;
    // The recorded path holds the drag as well as the glide. Pairs that start before the release
    // offset are skipped, as the slowing-down rule applies to the glide alone.
    for (size_t i = 1; i < recorder.offsets.size(); ++i) {
        const double d = recorder.offsets[i].y() - recorder.offsets[i - 1].y();
        if (recorder.offsets[i - 1].y() >= released) {
            EXPECT_LE(d, lastStep + 1e-6);
            EXPECT_GE(d, 0);
            lastStep = d;
        }
    }
}

TEST_F(ScrollTest, ADragThatRestsBeforeLiftingDoesNotGlide)
{
    driver.dragAndHold(QPointF(200, 700), QPointF(200, 400), 6, 10);
    EXPECT_EQ(recorder.log.last(), "didEndDragging");
    EXPECT_FALSE(scroll->isMoving());
    // The content lags the finger by the distance needed to recognise a pan, so 300 points of
    // finger travel move it by 300 less the hysteresis.
    EXPECT_NEAR(scroll->contentOffset().y(), 300 - kit::PanGestureRecognizer::kHysteresis, 0.01);
}

TEST_F(ScrollTest, PullingPastTheTopRubberBandsAndBouncesBackToZero)
{
    // At offset 0 a downward drag has no content left to reveal, so the whole movement goes into
    // the rubber band.
    driver.dragAndHold(QPointF(200, 200), QPointF(200, 500), 10, 10);
    const double pulled = scroll->contentOffset().y();
    EXPECT_LT(pulled, -50);
    EXPECT_GT(pulled, -290) << "the rubber band gives less than the finger moved";
    driver.waitForDeceleration();
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    EXPECT_EQ(recorder.log.count("didEndDecelerating"), 1);
    // Covers the pull and the way back: one positive offset would mean that the spring swung past
    // the top.
    for (const QPointF &o : recorder.offsets)
        EXPECT_LE(o.y(), 0.0) << "the way back does not overshoot into the content";
}

TEST_F(ScrollTest, AFlingIntoTheEndBouncesAndRestsAtTheMaximum)
{
    // Starts 156 points short of the maximum of 4156, so the throw reaches the edge while still
    // fast.
    scroll->setContentOffset(QPointF(0, 4000));
    driver.fling(QPointF(200, 700), QPointF(200, 200), 4);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 5000 - 844));
    double furthest = 0;
    for (const QPointF &o : recorder.offsets)
        furthest = std::max(furthest, o.y());
    EXPECT_GT(furthest, 5000 - 844 + 5) << "it went past the end before coming back";
    EXPECT_EQ(recorder.log.count("didEndDecelerating"), 1);
}

TEST_F(ScrollTest, WithoutBounceNothingGoesPastTheEdges)
{
    scroll->setBounces(false);
    // No rest before lifting, so both the drag and the throw push against the top edge.
    driver.dragAndHold(QPointF(200, 200), QPointF(200, 500), 10, 0);
    driver.waitForDeceleration();
    for (const QPointF &o : recorder.offsets)
        EXPECT_GE(o.y(), 0.0);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
}

TEST_F(ScrollTest, PagingLandsOnPageBoundaries)
{
    // Five pages of 390 points side by side. The height equals the viewport's, so there is nothing
    // to scroll vertically.
    scroll->setContentSize(QSizeF(390 * 5, 844));
    scroll->setPagingEnabled(true);
    struct Case
    {
        QPointF from, to;
        int frames, rest;
        double page;
    };
    // The cases build on each other, since the offset is not reset: the pages go 0, 1, 1, 2, 1.
    // Half a page is 195 points, so a slow drag of 100 falls back and one of 250 goes on.
    // Reordering the cases changes their expected pages.
    const Case cases[] = {
        {{300, 400}, {100, 400}, 4, 0, 1},  // a quick throw turns one page
        {{300, 400}, {200, 400}, 6, 10, 1}, // slow, less than half: back to page 1
        {{350, 400}, {100, 400}, 6, 10, 2}, // slow, past half: the next page
        {{100, 400}, {300, 400}, 4, 0, 1},  // thrown back one page
    };
    for (const Case &c : cases) {
        // Cleared for each case, so the count of end calls below belongs to this one drag.
        recorder.log.clear();
        driver.dragAndHold(c.from, c.to, c.frames, c.rest);
        driver.waitForDeceleration();
        EXPECT_EQ(scroll->contentOffset(), QPointF(390 * c.page, 0))
            << c.from.x() << "->" << c.to.x();
        // Holds for the slow cases too: settling on a page is reported as a deceleration even
        // without a throw.
        EXPECT_EQ(recorder.log.count("didEndDecelerating"), 1);
    }
}

TEST_F(ScrollTest, TheDelegateCanMoveTheRestingPlace)
{
    // A fractional target away from the natural resting place; the glide must end on exactly this
    // value, not near it.
    recorder.redirect = QPointF(0, 1234.5);
    driver.fling(QPointF(200, 700), QPointF(200, 400), 6);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 1234.5));
    EXPECT_EQ(recorder.log.count("didEndDecelerating"), 1);
}

TEST_F(ScrollTest, ATouchStopsAGlide)
{
    driver.dragAndHold(QPointF(200, 700), QPointF(200, 300), 4, 0);
    // A few frames of glide, so that the touch meets a view in motion.
    driver.stepFrames(5);
    const QPointF held = scroll->contentOffset();
    driver.press(QPointF(200, 400));
    EXPECT_TRUE(scroll->isTracking());
    // Ten frames with the finger down: if the glide were merely hidden, the offset would drift
    // here.
    driver.stepFrames(10);
    EXPECT_EQ(scroll->contentOffset(), held);
    driver.release(QPointF(200, 400));
    // Lifting a still finger must not start the old glide again.
    EXPECT_FALSE(scroll->isMoving());
    // The finger is gone: nothing tracks it any more.
    EXPECT_FALSE(scroll->isTracking());
}

TEST_F(ScrollTest, AnimatedOffsetEasesOverFramesAndReportsItsEnd)
{
    // The second argument asks for animation, so the offset is not reached at once but eased over
    // the frames that follow.
    scroll->setContentOffset(QPointF(0, 1000), true);
    driver.stepFrames(3);
    const double mid = scroll->contentOffset().y();
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1000);
    driver.waitForDeceleration();
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 1000));
    // The log must hold this one entry: a move from code reports neither dragging nor
    // decelerating.
    EXPECT_EQ(recorder.log, QStringList({"didEndScrollingAnimation"}));
}

TEST_F(ScrollTest, AWheelNotchScrollsSmoothlyAndStopsAtTheEnd)
{
    // Qt counts 120 units to a wheel notch, and here a notch is worth 60 points. A single frame
    // must cover just part of that.
    driver.wheel(QPointF(200, 400), QPoint(0, -120));
    driver.stepFrames(1);
    const double first = scroll->contentOffset().y();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 60) << "a notch is spread over frames";
    // Two more notches arrive while the first is still running. The distances are added to the
    // target, 60 + 120 = 180, and not measured from the offset reached so far.
    driver.wheel(QPointF(200, 400), QPoint(0, -240));
    driver.waitForDeceleration();
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 180)) << "notches add up";
    scroll->setContentOffset(QPointF(0, 0));
    driver.wheel(QPointF(200, 400), QPoint(0, 120));
    driver.waitForDeceleration();
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0)) << "nothing above the top";
    // Pixel deltas from a touchpad apply directly, which is why no frame is stepped before the
    // check.
    driver.touchpadScroll(QPointF(200, 400), QPoint(0, -33));
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 33)) << "touchpad pixels move at once";
}

TEST_F(ScrollTest, FractionalOffsetsStayExactAndMoveTheContentAsOne)
{
    auto *a = new kit::View(QRectF(0, 100, 390, 44), scroll);
    auto *b = new kit::View(QRectF(0, 144, 390, 44), scroll);
    // Quarter steps from 0.25 to 3. Widget geometry is whole pixels, so both rows have to be
    // rounded by the same shift; rounding them separately would make the gap of 44 flicker by a
    // pixel.
    for (int i = 1; i <= 12; ++i) {
        const double y = i * 0.25;
        scroll->setContentOffset(QPointF(0, y));
        EXPECT_EQ(scroll->contentOffset().y(), y);
        EXPECT_EQ(b->geometry().top() - a->geometry().top(), 44) << "rows never drift apart";
        // Point conversion works with the exact offset and not with the rounded widget position:
        // at y = 0.75 the row is at 99.25.
        EXPECT_DOUBLE_EQ(a->convertPoint(QPointF(0, 0), nullptr).y(), 100 - y);
        // A point in the scroll view is given in content coordinates, so the offset does not enter
        // here.
        EXPECT_DOUBLE_EQ(scroll->convertPoint(QPointF(0, 144), b).y(), 0);
    }
}

TEST_F(ScrollTest, PinchAndCtrlWheelZoomTheZoomingView)
{
    auto *page = new kit::View(QRectF(0, 0, 390, 844), scroll);
    recorder.zoomView = page;
    // The content fits the viewport exactly at scale 1, so any offset seen later comes from
    // zooming.
    scroll->setContentSize(QSizeF(390, 844));
    scroll->setMaximumZoomScale(3);
    driver.pinch(QPointF(195, 422), 2);
    EXPECT_NEAR(scroll->zoomScale(), 2, 1e-9);
    EXPECT_NEAR(page->frame().width(), 780, 1e-6);
    EXPECT_NEAR(scroll->contentSize().height(), 1688, 1e-6);
    // The pinch is centred at x = 195. At twice the size that content point lies at 390, and
    // keeping it under the fingers takes an offset of 390 - 195 = 195.
    EXPECT_NEAR(scroll->contentOffset().x(), 195, 1e-6) << "the pinch centre stays put";
    EXPECT_GT(recorder.zooms, 0);
    // Multiplies the current scale: 2 times 4 would be 8, and the limit of 3 applies.
    driver.pinch(QPointF(195, 422), 4);
    EXPECT_EQ(scroll->zoomScale(), 3) << "held to the maximum";
    // Ten notches back with ctrl held. The test sets no minimum, so the default of 1 is where it
    // stops, and it must be hit exactly.
    driver.wheel(QPointF(20, 20), QPoint(0, -1200), Qt::ControlModifier);
    EXPECT_EQ(scroll->zoomScale(), 1) << "ctrl+wheel zooms out to the minimum";
}

} // namespace

#include "platform/kit/controls/text_input.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

TEST_F(ScrollTest, AFieldThatTakesFocusScrollsClearOfTheKeyboard)
{
    auto *field = new kit::TextField(scroll);
    // The field spans 700 to 740 in an 844 point view, low enough for the keyboard to cover it.
    field->setFrame(QRectF(20, 700, 350, 40));
    driver.waitForAnimations();
    driver.tap(field);
    driver.waitForDeceleration();
    ASSERT_TRUE(kit::Application::shared().keyboardShown());
    const QRectF keyboard = kit::Application::shared().keyboardFrame();
    // Converted out of the scroll view's coordinates, so that it can be compared with the
    // keyboard's frame.
    const QRectF onScreen = field->convertRect(field->bounds(), nullptr);
    EXPECT_LE(onScreen.bottom(), keyboard.top()) << "the field is above the keyboard";
    EXPECT_GT(scroll->contentOffset().y(), 0);
    EXPECT_GT(scroll->adjustedContentInset().bottom, 0);
    // Called directly, with the field left as it is: the bottom inset must follow the keyboard and
    // not the focus.
    kit::Application::shared().keyboardWillHide();
    EXPECT_EQ(scroll->adjustedContentInset().bottom, 0);
}

// A field that goes away while it is being edited, with its screen or its window, takes the
// keyboard with it: the next field to take focus brings the keyboard back up, and the scroll
// view it sits in makes room for it.
TEST_F(ScrollTest, AFieldThatGoesWhileEditedPutsTheKeyboardAway)
{
    // Both kinds of field are crossed with both ways to go, because a deleted field and a closed
    // window end the editing by different paths.
    struct Case
    {
        const char *name;
        bool textView;
        bool closeWindow;
    };
    const Case cases[] = {
        {"a text field deleted", false, false},
        {"a text view deleted", true, false},
        {"a text field's window closed", false, true},
        {"a text view's window closed", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kit::View *field = nullptr;
        QWidget *editor = nullptr;
        if (c.textView) {
            auto *view = new kit::TextView(scroll);
            field = view;
            editor = view->editor();
        } else {
            auto *line = new kit::TextField(scroll);
            field = line;
            editor = line->editor();
        }
        field->setFrame(QRectF(20, 100, 350, 40));
        // Focus goes straight to the inner Qt editor, so the keyboard comes up without a tap.
        editor->setFocus(Qt::OtherFocusReason);
        driver.waitForAnimations();
        ASSERT_TRUE(kit::Application::shared().keyboardShown());
        if (c.closeWindow) {
            // Destroys the window with the editor still focused. The field, the screen and the
            // scroll view go with it, so field must not be deleted again and the fixture's
            // pointers are stale until they are set below.
            window.reset();
            driver.waitForAnimations();
            window = std::make_unique<kit::Window>(profile());
            screen = new kit::ViewController;
            show(screen);
            // Replaces the fixture's scroll view, as the code below and TearDown both use this
            // pointer. The recorder is not attached to it.
            scroll = new kit::ScrollView(QRectF(0, 0, 390, 844), screen->view());
            scroll->setContentSize(QSizeF(390, 5000));
        } else {
            delete field;
        }
        driver.waitForAnimations();
        EXPECT_FALSE(kit::Application::shared().keyboardShown());

        // The field that had focus is gone, so a new one has to be able to bring the keyboard back
        // and get its room in the scroll view.
        auto *next = new kit::TextField(scroll);
        next->setFrame(QRectF(20, 100, 350, 40));
        driver.waitForAnimations();
        driver.tap(next);
        driver.waitForAnimations();
        EXPECT_TRUE(kit::Application::shared().keyboardShown());
        EXPECT_GT(scroll->adjustedContentInset().bottom, 0);
        // Gives up focus before the delete, so the next case does not begin with a field being
        // edited.
        next->resignFirstResponder();
        delete next;
    }
}

} // namespace

// A scroll view moved to an offset before it is on screen (the content inset under a
// translucent bar is applied when the screen loads) shows its subviews at that offset.
TEST_F(ScrollTest, OffsetSetWhileHiddenMovesTheSubviews)
{
    // Created without a parent and put on the screen further down, after its offset is set.
    auto *hidden = new kit::ScrollView(QRectF(0, 0, 390, 844));
    auto *early = new kit::View(QRectF(16, 16, 93, 124), hidden);
    hidden->setContentSize(QSizeF(390, 2000));
    hidden->setContentOffset(QPointF(0, -91));
    // Added after the offset was set, while early was there before; the two need the shift at
    // different moments.
    auto *late = new kit::View(QRectF(16, 200, 93, 20), hidden);
    screen->view()->addSubview(hidden);
    driver.waitForAnimations();
    // An offset of -91 moves content down by 91: 16 becomes 107 and, below, 200 becomes 291.
    EXPECT_EQ(early->pos(), QPoint(16, 107));
    EXPECT_EQ(late->pos(), QPoint(16, 291));
    EXPECT_EQ(early->mapTo(screen->view(), QPoint(0, 0)).y(), 107);
}
