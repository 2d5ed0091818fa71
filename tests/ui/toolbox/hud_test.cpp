/*
 * These tests drive the HUD helpers through their whole life: shown over a view, changed by
 * timers, then hidden and removed. Time moves only when a test advances the manual clock, after
 * which queued events and deferred deletions have to be delivered before the result can be judged.
 * The staged HUD also sleeps away from the main thread, so its tests wait until a sleeper is
 * registered on the clock before they move it. The last test runs and quits the application's
 * event loop to check that such a sleeper is released.
 */
#include "toolbox_ui_fixture.h"

#include "platform/foundation/dispatch.h"
#include "platform/kit/controls/controls.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Adds a host view and a way to move time that also finishes the removal of HUDs.
class HudTest : public ToolboxUiTest
{
protected:
    kit::View *host() { return root->view(); }
    // Moves the clock and lets the main queue run what fell due.
    void advance(double seconds)
    {
        clock.advance(seconds);
        testsupport::drainEvents();
        // Objects released with deleteLater are deleted here explicitly, so a QPointer to a
        // removed HUD reads null once this returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(HudTest, TextHudsHideAfterTheirDelays)
{
    struct Case
    {
        const char *name;
        std::function<kit::Hud *()> show;
        double seconds;
    };
    // The seconds are the expected life of each HUD. The first two calls pass no delay, so 2 and 3
    // are the helpers' own defaults, while the third passes 1.0 itself.
    const Case cases[] = {
        {"text", [&] { return tool.showHudText(QStringLiteral("已保存"), host()); }, 2.0},
        {"text and detail",
         [&] {
             return tool.showHudTextDetailView(QStringLiteral("a"), QStringLiteral("b"), host());
         },
         3.0},
        {"explicit delay",
         [&] { return tool.showHudTextDelayView(QStringLiteral("无网络连接"), 1.0f, host()); },
         1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<kit::Hud> hud = c.show();
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->mode(), kit::Hud::Text);
        EXPECT_FALSE(hud->userInteractionEnabled()) << "touches pass through";
        // Checks both sides of the deadline: for a delay of 2, the HUD still shows at 1.95 and is
        // gone at 2.05.
        advance(c.seconds - 0.05);
        ASSERT_TRUE(hud);
        EXPECT_TRUE(hud->isShowing());
        advance(0.1);
        EXPECT_TRUE(hud.isNull()) << "hidden and removed";
    }
}

TEST_F(HudTest, BusyHudWithoutDelayStaysAndBlocksTouches)
{
    kit::Hud *hud = tool.showHud(QStringLiteral("加载中"), 0, host());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->mode(), kit::Hud::Indeterminate);
    EXPECT_TRUE(hud->userInteractionEnabled());
    // A delay of 0 means no automatic hiding, so even an hour later the HUD is there and the test
    // has to hide it itself.
    advance(3600);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(window->hitTest(QPointF(50, 600)), hud) << "the HUD takes the touch";
    hud->hide(false);
}

TEST_F(HudTest, NilTextsShowNothingAndOffsetsApply)
{
    // With neither title nor detail there is nothing to show: the call returns null and adds no
    // view. One of the two texts is enough, as the next call shows.
    EXPECT_EQ(tool.showHudText(QString(), QString(), 2, host(), 0, 0), nullptr);
    EXPECT_TRUE(huds(host()).empty());
    kit::Hud *hud = tool.showHudText(QString(), QStringLiteral("d"), 0, host(), 120, 8);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), QString());
    EXPECT_EQ(hud->detailsText(), QStringLiteral("d"));
    EXPECT_EQ(hud->offset(), QPointF(0, 120));
    EXPECT_EQ(hud->margin(), 8);
    kit::Hud *plain = tool.showHudText(QStringLiteral("t"), QString(), 0, host(), 0, -1);
    EXPECT_EQ(plain->margin(), kit::Hud::kDefaultMargin)
        << "a margin of 0 or less keeps the default";
}

TEST_F(HudTest, CustomTypesPickTheirMark)
{
    kit::Hud *ok = tool.showHudCustomType(0, QStringLiteral("成功"), QString(), 1, host());
    ASSERT_NE(ok->customView(), nullptr);
    const QImage check = static_cast<kit::ImageView *>(ok->customView())->image();
    ASSERT_FALSE(check.isNull()) << "the checkmark is in the bundle";
    // Type 0 picks the checkmark. 1 and 7 stand for the other values, which share the warning
    // mark, so an unlisted type still gets an image.
    for (unsigned type : {1u, 7u}) {
        kit::Hud *hud = tool.showHudCustomType(type, QStringLiteral("失败"), QString(), 1, host());
        auto *mark = static_cast<kit::ImageView *>(hud->customView());
        EXPECT_EQ(hud->mode(), kit::Hud::CustomView);
        EXPECT_FALSE(hud->userInteractionEnabled());
        EXPECT_NEAR(mark->alpha(), 0.7, 1e-9);
        EXPECT_FALSE(mark->image().isNull());
        EXPECT_NE(mark->image(), check) << "type " << type << " shows the warning mark";
    }
}

TEST_F(HudTest, AnnularRingStepsOnTheClock)
{
    struct Case
    {
        bool slowDown;
        int intervals;
    };
    // The expected counts are steps of 0.01 seconds: 101 is just over the one-second delay, and
    // the slow variant stretches the same delay to 239.
    for (const Case c : {Case{false, 101}, Case{true, 239}}) {
        SCOPED_TRACE(c.slowDown ? "slow" : "plain");
        QPointer<kit::Hud> hud =
            tool.showHudAnnular(QStringLiteral("下载"), QString(), 1.0f, host(), false, c.slowDown);
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->mode(), kit::Hud::AnnularDeterminate);
        // The first step is taken while the HUD is being shown, so progress is above zero before
        // the clock has moved.
        EXPECT_FLOAT_EQ(hud->progress(), c.slowDown ? 0.011f : 0.01f);
        int intervals = 0;
        float last = 0;
        // Progress must grow on every tick. The limit of 1000 ends the loop if the HUD never
        // hides, and the count check then fails instead of the test hanging.
        while (hud && hud->isShowing() && intervals < 1000) {
            EXPECT_GT(hud->progress(), last);
            last = hud->progress();
            clock.advance(0.01);
            ++intervals;
        }
        EXPECT_EQ(intervals, c.intervals);
        EXPECT_GE(last, 1.0f);
        testsupport::drainEvents();
    }
}

TEST_F(HudTest, AnnularRingWithoutDelayNeverMovesAndCanBeTappedAway)
{
    QPointer<kit::Hud> hud = tool.showHudAnnular(QStringLiteral("x"), 0, host(), true);
    advance(10);
    EXPECT_EQ(hud->progress(), 0.0f);
    // No pending timer means the ring is not merely slow: nothing is scheduled to move or hide it.
    EXPECT_EQ(clock.pending(), 0);
    driver.tapAt(QPointF(195, 422));
    // Advancing by zero leaves the time alone but delivers the events and deletions that the tap
    // caused.
    advance(0);
    EXPECT_TRUE(hud.isNull());
}

TEST_F(HudTest, StagedHudWalksItsTitlesThenRunsTheWork)
{
    // The work may run off the main thread, so the log is locked while it can still be written.
    // The completion sets the flag after its own entry, so once the flag is seen the log can be
    // read without the lock.
    std::mutex m;
    QStringList log;
    std::atomic<bool> completed = false;
    tool.showHudSwitchMode(
        host(), QStringLiteral("详情"), QStringLiteral("一"), QStringLiteral("二"),
        QStringLiteral("三"), 1, 2, 1, true,
        [&] {
            std::lock_guard l(m);
            log << "work";
        },
        [&] {
            log << "complete";
            completed = true;
        });
    ASSERT_EQ(huds(host()).size(), 1u);
    QPointer<kit::Hud> hud = huds(host()).front();
    EXPECT_EQ(hud->labelText(), QStringLiteral("一"));
    EXPECT_EQ(hud->detailsText(), QStringLiteral("详情"));
    EXPECT_EQ(hud->minSize(), QSizeF(150, 100));
    EXPECT_TRUE(hud->userInteractionEnabled());

    // The clock may move only once the stage's sleep is registered on it. Advancing earlier would
    // let the sleep start from the later time, and the stage would end late.
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.pending() == 1; }));
    clock.advance(1);
    // Both conditions are needed: the new title shows that the stage began, the pending timer that
    // its sleep can be woken.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return hud->labelText() == QStringLiteral("二") && clock.pending() == 1; }));
    EXPECT_EQ(hud->mode(), kit::Hud::Indeterminate);
    clock.advance(1.5);
    EXPECT_EQ(hud->labelText(), QStringLiteral("二")) << "the second stage lasts two seconds";
    clock.advance(0.5);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return hud->labelText() == QStringLiteral("三") && clock.pending() == 1; }));
    EXPECT_EQ(hud->mode(), kit::Hud::CustomView);
    {
        std::lock_guard l(m);
        EXPECT_TRUE(log.isEmpty()) << "the work waits for every stage";
    }
    clock.advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed.load(); }));
    EXPECT_EQ(log, QStringList({"work", "complete"}));
    ASSERT_TRUE(hud) << "the staged HUD stays in its view";
    EXPECT_FALSE(hud->isShowing());
}

// One call has a zero time for the second stage, the other a null third title. Either must stop
// the whole sequence before a HUD, a timer or a callback comes of it.
TEST_F(HudTest, StagedHudNeedsAllTitlesAndTimes)
{
    bool ran = false;
    auto mark = [&] { ran = true; };
    tool.showHudSwitchMode(host(), QString(), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), 1, 0, 1, false, mark, mark);
    tool.showHudSwitchMode(host(), QString(), QStringLiteral("1"), QStringLiteral("2"), QString(),
                           1, 1, 1, false, mark, mark);
    testsupport::drainEvents();
    EXPECT_TRUE(huds(host()).empty());
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_FALSE(ran);
}

TEST_F(HudTest, NilViewUsesTheVisibleTopControllerAlsoWhenPresented)
{
    kit::Hud *hud = tool.showHudText(QStringLiteral("a"), nullptr);
    EXPECT_EQ(hud->superview(), root->view());
    auto *modal = new kit::ViewController;
    root->presentViewController(modal, true);
    // The modal now covers the root, so the same call with a null view must land on the modal's
    // view.
    hud = tool.showHudText(QStringLiteral("b"), nullptr);
    EXPECT_EQ(hud->superview(), modal->view());
}

TEST_F(HudTest, LoadingViewSitsInTheMiddle)
{
    tool.hideLoadingView(nullptr);
    kit::ActivityIndicator *spinner = tool.showLoadingView(host());
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->center(), host()->bounds().center());
    EXPECT_EQ(spinner->autoresizingMask(), kit::FlexibleLeftMargin | kit::FlexibleRightMargin);
    QPointer<kit::ActivityIndicator> guard(spinner);
    tool.hideLoadingView(spinner);
    // The spinner must be out of its superview at once, before any event is processed.
    EXPECT_EQ(guard->superview(), nullptr);
}

} // namespace

// Quitting while a staged HUD sleeps between its stages: the clock that would wake it never
// turns again, so the quit itself wakes it, and its work is not started.
TEST_F(HudTest, QuittingWakesAStagedHudAndSkipsItsWork)
{
    std::atomic<bool> ran = false;
    tool.showHudSwitchMode(
        host(), QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), 1, 1, 1,
        false, [&] { ran = true; }, [] {});
    // Quitting before the sleep has begun would not test the waking, so the test waits for the
    // sleeper first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.pending() == 1; }));
    // The quit is queued because it has to arrive while exec() is running. A quit before that
    // would have no loop to end.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // The flag is shared because the detached thread may outlive this test if the wait below times
    // out.
    auto poolDone = std::make_shared<std::atomic<bool>>(false);
    // Waiting for the pool blocks, so it is done on a separate thread. The main thread can then go
    // on handling events and give up after a timeout.
    std::thread([poolDone] {
        fnd::dispatch::waitForGlobal();
        *poolDone = true;
    }).detach();
    EXPECT_TRUE(testsupport::waitUntil([&] { return poolDone->load(); }));
    EXPECT_FALSE(ran);
}
