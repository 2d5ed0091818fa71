/*
 * Drives pull-to-refresh headers and load-more footers on a 390 by 844 table through simulated
 * drags, and counts how often their callbacks run. SetUp builds a screen, a table on it and a
 * small row source. The tests then attach a header or footer, move the table with pull() or
 * scrollToEnd(), and read back state, offset and insets. Time comes from a stepped frame clock, so
 * a check on a settled offset has to follow a wait for deceleration. Where a test changes the row
 * count, it calls reloadData() before it looks at the layout again.
 */
#include "kit_fixture.h"

#include "platform/kit/views/display_link.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"

namespace {

// Row source whose length a test can change at run time. Writing count alone changes nothing in
// the table; reloadData() must follow.
class Rows : public kit::TableViewDataSource
{
public:
    int count = 30;
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override { return count; }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *t,
                                                       const kit::IndexPath &p) override
    {
        // The cell is used without a null check, so this call has to yield one even when no spare
        // cell exists.
        auto *cell = t->dequeueReusableCell(QStringLiteral("r"), p);
        cell->textLabel()->setText(QStringLiteral("第 %1 行").arg(p.row + 1));
        return cell;
    }
};

class RefreshTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The screen is shown before the table is created inside its view, and the data source is
        // in place before the layout, so rows and content size are ready when a test body starts.
        screen = new kit::ViewController;
        show(screen);
        table = new kit::TableView(QRectF(0, 0, 390, 844), kit::TableStyle::Plain, screen->view());
        table->setDataSource(&rows);
        table->layoutIfNeeded();
    }
    void pull(double distance)
    {
        // The finger rests for 5 frames before lifting, so the pull ends by distance and not as a
        // throw.
        driver.dragAndHold(QPointF(200, 200), QPointF(200, 200 + distance), 12, 5);
        driver.waitForDeceleration();
    }
    void scrollToEnd()
    {
        // The drag supplies real finger movement, but its reach does not depend on the row count.
        // The jump to the maximum offset afterwards makes sure that the end is in view, for 30
        // rows as for 60.
        driver.dragAndHold(QPointF(200, 800), QPointF(200, 100), 8, 2);
        driver.waitForDeceleration();
        table->setContentOffset(table->maximumContentOffset());
        driver.waitForDeceleration();
    }

    // A fixture member, so the clock exists before SetUp creates the table that runs on it.
    kit::SteppedFrameClock frames;
    kit::ViewController *screen = nullptr;
    kit::TableView *table = nullptr;
    Rows rows;
};

TEST_F(RefreshTest, PullingPastTheHeaderRefreshesOncePerPull)
{
    int fired = 0;
    auto *header = new kit::RefreshHeader([&] { ++fired; });
    table->setRefreshHeader(header);
    // The header lies above the content, from -kHeight to 0, so an offset of exactly -kHeight
    // brings the whole of it into view.
    EXPECT_EQ(header->frame(),
              QRectF(0, -kit::RefreshHeader::kHeight, 390, kit::RefreshHeader::kHeight));

    pull(60); // not past the threshold once the rubber band holds it back
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(header->state(), kit::RefreshState::Idle);
    EXPECT_EQ(table->contentOffset().y(), 0);

    pull(400);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(table->contentOffset().y(), -kit::RefreshHeader::kHeight) << "it stays in view";

    pull(400);
    // Both ways to start, a pull and a direct call, are tried during a refresh; the count must
    // stay at 1.
    header->beginRefreshing();
    EXPECT_EQ(fired, 1) << "nothing fires while refreshing";

    header->endRefreshing();
    // The offset is checked after this wait because the table may still be travelling back to 0.
    driver.waitForDeceleration();
    EXPECT_EQ(header->state(), kit::RefreshState::Idle);
    EXPECT_EQ(table->contentOffset().y(), 0);
    EXPECT_EQ(table->contentInset().top, 0);

    header->beginRefreshing(); // by hand: it scrolls itself into view
    driver.waitForDeceleration();
    // A start from code runs the same callback as a pull, so the count goes from 1 to 2.
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(table->contentOffset().y(), -kit::RefreshHeader::kHeight);
}

TEST_F(RefreshTest, TheFooterFiresWhenTheEndAppearsAndRespectsNoMoreData)
{
    int fired = 0;
    auto *footer = new kit::RefreshAutoFooter([&] { ++fired; });
    table->setRefreshFooter(footer);
    EXPECT_EQ(footer->state(), kit::RefreshState::Idle);
    table->setContentOffset(QPointF(0, 200));
    EXPECT_EQ(fired, 0) << "the end is not in view yet";

    scrollToEnd();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(footer->isRefreshing());
    // The footer follows the last row: 30 rows of 44 points put its top at 1320.
    EXPECT_EQ(footer->frame().top(), 30 * 44);
    // Moving 10 points away and back makes the end appear afresh, so the running refresh is what
    // keeps the callback quiet.
    table->setContentOffset(table->maximumContentOffset() - QPointF(0, 10));
    table->setContentOffset(table->maximumContentOffset());
    EXPECT_EQ(fired, 1) << "not again while refreshing";

    // The page arrived: more rows, the footer idle again, lower down.
    rows.count = 60;
    // The reload comes before endRefreshing(). The footer has then moved down from 1320 to 2640,
    // out of view, by the time it turns idle, and does not fire at once for the page after.
    table->reloadData();
    footer->endRefreshing();
    EXPECT_EQ(footer->frame().top(), 60 * 44);
    EXPECT_EQ(fired, 1);
    scrollToEnd();
    EXPECT_EQ(fired, 2);

    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(int(footer->state()), 5);
    // Leaving the end first gives the footer a new arrival to react to; staying there would prove
    // nothing.
    table->setContentOffset(QPointF(0, 100));
    scrollToEnd();
    EXPECT_EQ(fired, 2) << "never after no more data";

    footer->resetNoMoreData();
    EXPECT_EQ(int(footer->state()), 1);
    table->setContentOffset(QPointF(0, 100));
    scrollToEnd();
    EXPECT_EQ(fired, 3) << "reset lets it fire again";
    // Ends the third refresh, so that the silence checked below comes from hiding and not from a
    // refresh still running.
    footer->endRefreshing();

    footer->setHidden(true);
    EXPECT_EQ(table->contentInset().bottom, 0) << "a hidden footer gives its room back";
    table->setContentOffset(QPointF(0, 100));
    scrollToEnd();
    EXPECT_EQ(fired, 3) << "a hidden footer stays quiet";
}

TEST_F(RefreshTest, AShortListLoadsMoreWhenPulledUp)
{
    // Five rows take 220 points of an 844 point table, so the end is in view from the start. Its
    // appearance must not count as a request for more; an upward drag does.
    rows.count = 5;
    table->reloadData();
    int fired = 0;
    table->setRefreshFooter(new kit::RefreshAutoFooter([&] { ++fired; }));
    table->setContentOffset(QPointF(0, 0));
    EXPECT_EQ(fired, 0);
    driver.dragAndHold(QPointF(200, 600), QPointF(200, 450), 8, 3);
    EXPECT_EQ(fired, 1);
}

TEST_F(RefreshTest, ReplacingAHeaderTakesBackItsInset)
{
    table->setRefreshHeader(new kit::RefreshHeader);
    // This header has no callback, and starting it must work all the same. The inset is read with
    // no frame stepped in between, so it has to be applied at once.
    table->refreshHeader()->beginRefreshing();
    EXPECT_EQ(table->contentInset().top, kit::RefreshHeader::kHeight);
    // Replaced in mid-refresh: the old header's inset must go with it, and the new one starts
    // idle.
    table->setRefreshHeader(new kit::RefreshHeader);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(table->refreshHeader()->isRefreshing());
}

} // namespace
