// The page-loading protocol on a plain list: delayed loads on the clock, paging to "no more
// data", the failure text without network and recovery on the next pull, and the base's
// own empty loads.

#include "ui_fixture.h"

#include "platform/kit/alerts/hud.h"
#include "platform/kit/lists/refresh_control.h"
#include "ui/bases/LCMJRefreshBases.h"

#include <QDir>

using fnd::Array;
using fnd::Value;

// Serves numbered chapters in pages of 20 and records which loads the base asked for. The two load
// overrides stand in for a request: each ends in a success or failure result call, which is what
// ends the refreshing state. Tests steer it through the public fields before or between loads.
class ChapterListScreen : public LCMJRefreshTableConBase
{
    Q_OBJECT
public:
    static ChapterListScreen *create() { return ui::createScreen<ChapterListScreen>(); }

    // Only the first-page load looks at this flag; loading more succeeds regardless.
    bool offline = false;
    int pages = 3;
    int loaded = 0;
    QStringList calls;

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override
    {
        kit::TableViewCell *cell =
            LCMJRefreshTableConBase::tableViewCellForRowAtIndexPath(table, path);
        cell->textLabel()->setText(arrBaseData().at(path.row).toString());
        return cell;
    }
    void refreshControl_onLoadFirstPage() override
    {
        calls << QStringLiteral("first");
        if (offline) {
            // Leaves before the counter and the rows are reset, so a failed pull keeps the list
            // the user already had.
            refreshControlResult_failLoad();
            return;
        }
        // Both resets belong together: without the counter a pull would continue at the next page,
        // and without the empty array the new rows would land behind the old ones.
        loaded = 0;
        setArrBaseData(Array());
        loadPage();
    }
    void refreshControl_onLoadMorePage() override
    {
        calls << QStringLiteral("more");
        loadPage();
    }

protected:
    void viewDidLoad() override
    {
        setCellClass(QStringLiteral("UITableViewCell"));
        LCMJRefreshTableConBase::viewDidLoad();
        refreshControl_createRefreshControl();
    }
    void viewDidAppear(bool animated) override
    {
        // Read before the base's viewDidAppear runs, so nothing done there can change the answer.
        // Only the first appearance starts a load by itself.
        const bool first = firstShow();
        LCMJRefreshTableConBase::viewDidAppear(animated);
        if (first) refreshControl_manualRefreshData();
    }

private:
    void loadPage()
    {
        ++loaded;
        // Numbering runs on across pages: on page 2 the first row is (2 - 1) * 20 + 0 + 1 = 21.
        for (int i = 0; i < 20; ++i)
            arrBaseData().array().append(QStringLiteral("第%1章").arg((loaded - 1) * 20 + i + 1));
        // The second argument says whether more can follow. With 3 pages it is true after pages 1
        // and 2 and false after page 3, which puts the footer into NoMoreData.
        refreshControlResult_successLoad_reload(true, loaded < pages);
    }
};

class Paging : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
    }
    // Lets the load delay pass on the clock.
    void wait(double seconds)
    {
        driver.advanceClock(seconds);
        driver.waitForAnimations();
    }
};

TEST_F(Paging, PagesToTheEndThenFailsOfflineAndRecovers)
{
    ChapterListScreen *screen = ChapterListScreen::create();
    push(screen);
    kit::TableView *table = screen->tableView();
    // Appearing has already started the refresh, so the header spins at once. The footer does not
    // exist until a load has succeeded with more to come.
    ASSERT_TRUE(table->refreshHeader());
    EXPECT_TRUE(table->refreshHeader()->isRefreshing());
    EXPECT_FALSE(table->refreshFooter());
    // The load waits for its delay.
    wait(0.4);
    EXPECT_TRUE(screen->calls.isEmpty());
    // Together with the 0.4 before it this makes 0.5 seconds, the delay used when a screen sets
    // none.
    wait(0.1);
    EXPECT_EQ(screen->calls, QStringList{"first"});
    EXPECT_FALSE(table->refreshHeader()->isRefreshing());
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    ASSERT_TRUE(table->refreshFooter());
    EXPECT_EQ(table->refreshFooter()->state(), kit::RefreshState::Idle);

    // Each manual load needs its own full delay before the next one is asked for. Two of them
    // bring the list from 20 to 60 rows and use up the third and last page.
    screen->refreshControl_manualLoadMoreData();
    wait(0.5);
    screen->refreshControl_manualLoadMoreData();
    wait(0.5);
    EXPECT_EQ((screen->calls), (QStringList{"first", "more", "more"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 60);
    EXPECT_EQ(table->refreshFooter()->state(), kit::RefreshState::NoMoreData);
    // A complete list no longer loads when its end comes into view.
    table->scrollToRowAtIndexPath({0, 59}, kit::ScrollPosition::Bottom, false);
    driver.waitForAnimations();
    wait(0.5);
    EXPECT_EQ(screen->calls.size(), 3);
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/paged_list_end.png")));

    // Offline: the pull fails with the network text; the footer keeps its state.
    services->reachability.setStatus(net::Reachability::Status::NotReachable);
    screen->offline = true;
    screen->refreshControl_manualRefreshData();
    wait(0.5);
    // A notice deletes itself once hidden.
    std::vector<QPointer<kit::Hud>> huds;
    // Notices are attached to the navigation controller's view, not to the screen's own, so the
    // search goes through its subviews and keeps those still showing.
    for (kit::View *v : nav->view()->subviews()) {
        if (auto *hud = dynamic_cast<kit::Hud *>(v); hud && hud->isShowing())
            huds.emplace_back(hud);
    }
    ASSERT_EQ(huds.size(), 1u);
    EXPECT_EQ(huds.front()->labelText(), u"无网络连接");
    EXPECT_FALSE(table->refreshHeader()->isRefreshing());
    EXPECT_EQ(table->refreshFooter()->state(), kit::RefreshState::NoMoreData);
    EXPECT_EQ(table->numberOfRowsInSection(0), 60);
    wait(0.8);
    // The pointer clears itself if the notice was deleted, so it must be tested before isShowing
    // is called.
    EXPECT_TRUE(!huds.front() || !huds.front()->isShowing());

    // Back online, the next pull starts over and the footer loads again.
    services->reachability.setStatus(net::Reachability::Status::ViaWiFi);
    screen->offline = false;
    screen->refreshControl_manualRefreshData();
    wait(0.5);
    // 20 rows and not 80: the first-page load empties the list before it adds a page.
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    EXPECT_EQ(table->refreshFooter()->state(), kit::RefreshState::Idle);
}

// The screen reports the same failure as in the offline case, but reachability is left alone. The
// text therefore comes from the network state and not from anything the screen passes.
TEST_F(Paging, FailureOnlineSaysLoadFailed)
{
    ChapterListScreen *screen = ChapterListScreen::create();
    screen->offline = true; // the list fails, the network is there
    push(screen);
    wait(0.5);
    bool found = false;
    for (kit::View *v : nav->view()->subviews()) {
        if (auto *hud = dynamic_cast<kit::Hud *>(v); hud && hud->isShowing())
            found = found || hud->labelText() == u"加载失败";
    }
    EXPECT_TRUE(found);
}

TEST_F(Paging, DelaysAndTheBasesOwnEmptyLoads)
{
    struct Case
    {
        float delay;
        double wait;
    };
    // Delays of 0 and -1 both fall back to 0.5 seconds, while 1.5 is used as given.
    for (const Case &c : {Case{0, 0.5}, Case{-1, 0.5}, Case{1.5, 1.5}}) {
        // The plain base creates no refresh control here by itself, so the test makes one and
        // pulls it. Its own first-page load ends in success without adding rows.
        LCMJRefreshTableConBase *screen = LCMJRefreshTableConBase::create();
        screen->setMjRefreshDelayTime(c.delay);
        push(screen);
        screen->refreshControl_createRefreshControl();
        screen->refreshControl_manualRefreshData();
        // Looks 0.05 seconds before the deadline and again on it; for the 1.5 case that is at 1.45
        // and at 1.5. This catches a load that fires early as well as one that fires late.
        wait(c.wait - 0.05);
        EXPECT_TRUE(screen->tableView()->refreshHeader()->isRefreshing()) << c.delay;
        wait(0.05);
        EXPECT_FALSE(screen->tableView()->refreshHeader()->isRefreshing()) << c.delay;
        // An empty success shows no footer.
        EXPECT_FALSE(screen->tableView()->refreshFooter());
        // Each case leaves the stack as it found it, so the next screen is not pushed on top of
        // this one.
        pop();
    }
}

TEST_F(Paging, ForbiddenFooterNeverShows)
{
    ChapterListScreen *screen = ChapterListScreen::create();
    // Set before the push, because appearing starts the first load. Two more pages are available,
    // so only this setting can explain the missing footer.
    screen->setForbidLoadMoreControl(true);
    push(screen);
    wait(0.5);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 20);
    EXPECT_FALSE(screen->tableView()->refreshFooter());
}

TEST_F(Paging, ScheduledLoadDoesNotKeepTheScreen)
{
    // Popped while its first load is still waiting for the delay. The pointer clears when the
    // screen is deleted, and waiting past the delay also proves that the pending load does not
    // touch a screen that is gone.
    QPointer<ChapterListScreen> screen = ChapterListScreen::create();
    push(screen);
    pop();
    driver.waitForAnimations();
    wait(0.5);
    EXPECT_TRUE(screen.isNull());
}

// A screen that overrides the header's or the footer's action gets its own action when
// the control fires, not the base's.
class OwnActionScreen : public LCMJRefreshTableConBase
{
    Q_OBJECT
public:
    static OwnActionScreen *create() { return ui::createScreen<OwnActionScreen>(); }
    QStringList calls;
    void refreshControl_onLoadFirstPageNoDelay() override { calls << QStringLiteral("own first"); }
    void refreshControl_onLoadMorePageNoDelay() override { calls << QStringLiteral("own more"); }
};

// The clock is never advanced: the NoDelay methods are what the controls call directly, and the
// delay belongs to the base versions replaced here. The footer is created by hand because no load
// succeeds to bring it up.
TEST_F(Paging, OverriddenActionsRunWhenTheControlsFire)
{
    OwnActionScreen *screen = OwnActionScreen::create();
    push(screen);
    screen->refreshControl_createRefreshControl();
    screen->refreshControl_createLoadMoreControl();
    screen->refreshControl_manualRefreshData();
    screen->refreshControl_manualLoadMoreData();
    EXPECT_EQ(screen->calls,
              (QStringList{QStringLiteral("own first"), QStringLiteral("own more")}));
}

#include "paging_test.moc"
