// The store's book list over its loopback site and the real engine: the filter panel and a
// choice that reloads page 1 with "filters", paging to the end, a failed page 3 that the
// next pull recovers, details asked only for visible incomplete rows, the rows' look, and
// a tap that opens the book detail.

#include "lists_fixture.h"

#include "discovery/lists/BookListCellBase.h"
#include "discovery/lists/BookListCon.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "ui/widgets/LCFilterBarBtn.h"
#include "ui/widgets/LCFilterPannel.h"

#include <QFontMetricsF>

using fnd::Dict;
using fnd::Value;

class BookList : public ListsTest
{
protected:
    BookListCon *open()
    {
        BookListCon *list = BookListCon::create();
        list->setSourceName(QStringLiteral("store_lists"));
        list->setDicConfig(action(QStringLiteral("bookWorld")));
        list->setTitle(QStringLiteral("分类"));
        push(list);
        return list;
    }
    // The pull's delay, then the engine's reply.
    bool load(BookListCon *list, int rows)
    {
        wait(0.5);
        return settle([&] {
            return !list->tableView()->refreshHeader()->isRefreshing() &&
                   list->tableView()->refreshFooter() &&
                   list->tableView()->refreshFooter()->state() != kit::RefreshState::Refreshing &&
                   list->tableView()->numberOfRowsInSection(0) == rows;
        });
    }
    bool more(BookListCon *list, int rows)
    {
        list->refreshControl_manualLoadMoreData();
        return load(list, rows);
    }
    // Lets the detail pass run to its end on the clock.
    void runDetailPass(BookListCon *list)
    {
        for (int i = 0; i < 20 && list->detailLoading(); ++i) {
            wait(0.4);
            fnd::dispatch::waitForGlobal();
            driver.waitForAnimations();
        }
        ASSERT_FALSE(list->detailLoading());
    }
    // Runs whatever pass steps are left, without the screen.
    void drainPasses()
    {
        for (int i = 0; i < 10; ++i) {
            wait(0.4);
            fnd::dispatch::waitForGlobal();
        }
        driver.waitForAnimations();
    }
    int detailHits() const
    {
        int hits = 0;
        for (int id = 1; id <= 10; ++id)
            hits += server.hits("/detail/" + std::to_string(id) + ".json");
        return hits;
    }
    QString rowName(BookListCon *list, int row)
    {
        return list->arrBaseData().array().at(row)["bookName"].toString();
    }
};

TEST_F(BookList, FiltersReloadPageOneAndPagingStopsAtTheEnd)
{
    BookListCon *list = open();
    auto *panel = dynamic_cast<LCFilterPannel *>(list->filterView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame().height(), 2 * 37);
    ASSERT_TRUE(load(list, 4));
    EXPECT_EQ(rowName(list, 0), QStringLiteral("剑来"));
    ASSERT_TRUE(more(list, 8));
    ASSERT_TRUE(more(list, 10));
    // Page 3 holds fewer rows than a page: no more pages.
    EXPECT_EQ(list->tableView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);

    panel->collectionViewDidSelectItemAtIndexPath(panel, kit::IndexPath::forItem(1, 1));
    ASSERT_TRUE(load(list, 3));
    EXPECT_EQ(server.hits("/list/all_done/1.json"), 1);
    EXPECT_EQ(list->lastFilters(), (Dict{{"cat", "all"}, {"status", "done"}}));
    EXPECT_EQ(rowName(list, 0), QStringLiteral("雪中悍刀行"));
    EXPECT_EQ(list->tableView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
    runDetailPass(list);
}

TEST_F(BookList, AFailedThirdPageKeepsTheFirstTwoAndTheNextPullRecovers)
{
    failPage3 = true;
    BookListCon *list = open();
    ASSERT_TRUE(load(list, 4));
    ASSERT_TRUE(more(list, 8));
    list->refreshControl_manualLoadMoreData();
    wait(0.5);
    ASSERT_TRUE(settle(
        [&] { return list->tableView()->refreshFooter()->state() == kit::RefreshState::Idle; }));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 8);
    EXPECT_EQ(list->curPageIndex(), 2);
    failPage3 = false;
    ASSERT_TRUE(more(list, 10));
    EXPECT_EQ(rowName(list, 8), QStringLiteral("完美世界"));
    runDetailPass(list);
}

TEST_F(BookList, DetailsAreAskedOnlyForVisibleIncompleteRows)
{
    BookListCon *list = open();
    ASSERT_TRUE(load(list, 4));
    // Page 1: rows 3 (no description) and 4 (no cover) are incomplete.
    runDetailPass(list);
    ASSERT_TRUE(settle([&] { return detailHits() == 2; }));
    EXPECT_EQ(server.hits("/detail/3.json"), 1);
    EXPECT_EQ(server.hits("/detail/4.json"), 1);
    ASSERT_TRUE(more(list, 8));
    ASSERT_TRUE(more(list, 10));
    // Row 8 is complete only after scrolling to it: nothing is asked for it before.
    runDetailPass(list);
    EXPECT_EQ(server.hits("/detail/8.json"), 0);

    kit::TableView *table = list->tableView();
    table->scrollToRowAtIndexPath({0, 9}, kit::ScrollPosition::Bottom, false);
    driver.waitForAnimations();
    list->scrollViewDidEndDecelerating(table);
    runDetailPass(list);
    ASSERT_TRUE(settle([&] { return detailHits() == 3; }));
    EXPECT_EQ(server.hits("/detail/8.json"), 1);
    // The reply filled the row in place and made it a book of this source.
    ASSERT_TRUE(settle([&] { return list->arrBaseData().array().at(7)["_sourceIL"].isDict(); }));
    EXPECT_TRUE(list->arrBaseData().array().at(7)["desc"].isNonEmptyText());

    // Rows asked once are not asked again, however often scrolling stops.
    table->scrollToRowAtIndexPath({0, 0}, kit::ScrollPosition::Top, false);
    driver.waitForAnimations();
    list->scrollViewDidEndDecelerating(table);
    runDetailPass(list);
    EXPECT_EQ(detailHits(), 3);
}

TEST_F(BookList, LeavingTheScreenStopsThePass)
{
    BookListCon *list = open();
    ASSERT_TRUE(load(list, 4));
    // The pass starts 0.38 s after page 1; the screen goes before the second query.
    wait(0.38);
    fnd::dispatch::waitForGlobal();
    ASSERT_TRUE(settle([&] { return detailHits() == 1; }));
    // The popped screen is gone; the pass must not go on without it.
    pop();
    drainPasses();
    EXPECT_EQ(detailHits(), 1);
}

TEST_F(BookList, ARowTapOpensTheBookDetailWithTheRowAsABookOfTheSource)
{
    BookListCon *list = open();
    ASSERT_TRUE(load(list, 4));
    list->tableView()->selectRowAtIndexPath({0, 1}, false, kit::ScrollPosition::None);
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {0, 1});
    driver.waitForAnimations();
    auto *detail = dynamic_cast<FakeListsBookDetail *>(nav->topViewController());
    ASSERT_TRUE(detail);
    const Value row = list->arrBaseData().array().at(1);
    EXPECT_TRUE(detail->dicBook().same(row));
    EXPECT_EQ(row["_useSName"].toString(), QStringLiteral("store_lists"));
    EXPECT_TRUE(row["_sourceIL"]["store_lists"].isDict());
    pop();
    drainPasses();
}

TEST_F(BookList, RowsShowFactsDescriptionAndCovers)
{
    BookListCon *list = open();
    ASSERT_TRUE(load(list, 4));
    runDetailPass(list);
    ASSERT_TRUE(settle([&] { return detailHits() == 2; }));
    auto cell = [&](int row) {
        return dynamic_cast<BookListCellBase *>(list->tableView()->cellForRowAtIndexPath({0, row}));
    };
    ASSERT_TRUE(cell(0));
    EXPECT_EQ(cell(0)->titleLb()->text(), QStringLiteral("剑来"));
    EXPECT_TRUE(cell(0)->detailLb()->text().startsWith(QStringLiteral("烽火戏诸侯")));
    EXPECT_TRUE(cell(0)->detailLb()->text().contains(QStringLiteral("陈平安")));
    // The text stays clear of the right edge.
    EXPECT_EQ(cell(0)->detailLb()->convertRect(cell(0)->detailLb()->bounds(), nullptr).right(),
              window->bounds().width() - 15);
    // Facts and description each start a line.
    // Once its detail has come, the row shows the fuller description.
    EXPECT_TRUE(
        settle([&] { return cell(3)->detailLb()->text().endsWith(QStringLiteral("（详情）")); }));
    kit::Label *detail = cell(3)->detailLb();
    EXPECT_EQ(detail->text(), QStringLiteral("猫腻·玄幻·完结\n与天斗，其乐无穷。（详情）"));
    EXPECT_GE(detail->sizeThatFits(QSizeF(detail->frame().width(), 0)).height(),
              2 * QFontMetricsF(detail->font()).lineSpacing());
    // The list starts below the navigation bar, filter panel first.
    EXPECT_EQ(list->filterView() ? dynamic_cast<kit::View *>(list->filterView())
                                       ->convertRect(QRectF(0, 0, 1, 1), nullptr)
                                       .top()
                                 : -1,
              nav->navigationBar()->frame().bottom());
    // Covers arrive from the site.
    ASSERT_TRUE(settle([&] {
        return !cell(0)->coverView()->image().isNull() && !cell(1)->coverView()->image().isNull();
    }));
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("book_list_covers.png"))));
}

TEST_F(BookList, CoverPlaceholderLocalCoverAndUnknownCover)
{
    kit::ImageView view(QRectF(0, 0, 73, 98));
    BookListCellBase::resetBookCover(&view, Dict{{"bookName", "遮天"}}, QString());
    auto *placeholder = dynamic_cast<kit::Label *>(view.viewWithTag(101));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), QStringLiteral("遮"));
    EXPECT_FALSE(placeholder->isHidden());

    const Dict book{{"bookName", "遮天"}, {"author", "辰东"}, {"cover", "localCover"}};
    const QString dir = services->app->getBookDir(book).toString();
    QDir().mkpath(dir);
    QImage picture(20, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir + QStringLiteral("/localCover"), "PNG"));
    BookListCellBase::resetBookCover(&view, book, QString());
    EXPECT_TRUE(placeholder->isHidden());
    ASSERT_TRUE(settle([&] { return !view.image().isNull(); }));
    EXPECT_EQ(view.image().size(), QSize(20, 30));

    BookListCellBase::resetBookCover(&view, Dict{{"bookName", "遮天"}, {"cover", "cover.jpg"}},
                                     QString());
    EXPECT_TRUE(view.image().isNull());
    EXPECT_TRUE(placeholder->isHidden());
}

TEST_F(BookList, FilterPanelOpenFromTheBarButton)
{
    BookListCon *list = open();
    ASSERT_TRUE(load(list, 4));
    runDetailPass(list);
    // The same groups behind a bar button, as lists without a panel show them.
    LCFilterBarBtn *button = LCFilterBarBtn::create(list->filterView()->arrFilterModel(), list);
    button->setFilterDelegate(list);
    list->navigationItem()->setRightBarButtonItems({button->barButtonItem()});
    driver.waitForAnimations();
    button->onBtnEvent();
    driver.waitForAnimations();
    ASSERT_TRUE(list->presentedViewController());
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("filter_panel_open.png"))));
}
