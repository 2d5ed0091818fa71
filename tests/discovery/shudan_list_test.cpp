// The book lists of a source over its loopback site and the real engine: the list pages
// until the site says there is no more, the search sends only a word that is there, a
// list shows its books with the list's comments, and a book opens its detail or, when its
// name or author cannot name it, a search. Every request of these screens is their source's.

#include "lists_fixture.h"

#include "ui/routing/LCControllerManager.h"
#include "discovery/DiscoveryScreens.h"
#include "discovery/lists/BookListCon.h"
#include "discovery/lists/ShudanDetailCell.h"
#include "discovery/lists/ShudanDetailCon.h"
#include "discovery/lists/ShudanListCell.h"
#include "discovery/lists/ShudanListCon.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/controls/text_input.h"
#include "platform/image/image_cache.h"
#include "platform/net/cookie_jar.h"
#include "ui/widgets/LCFilterPannel.h"

#include <QFontMetricsF>

#include <algorithm>
#include <functional>

using fnd::Dict;
using fnd::Value;

class ShudanLists : public ListsTest
{
protected:
    ShudanListCon *openList()
    {
        ShudanListCon *list = ShudanListCon::create();
        list->setSourceName(QStringLiteral("store_lists"));
        list->setDicConfig(action(QStringLiteral("shudanList")));
        list->setTitle(QStringLiteral("书单"));
        push(list);
        return list;
    }
    ShudanListCon *openSearch()
    {
        ShudanListCon *list = ShudanListCon::create();
        list->setSourceName(QStringLiteral("store_lists"));
        list->setSearch(true);
        push(list);
        return list;
    }
    // The pull's delay, then the engine's reply.
    bool load(LPNetListBase *list, int rows)
    {
        wait(0.5);
        return settle([&] {
            kit::TableView *table = list->tableView();
            return !table->refreshHeader()->isRefreshing() &&
                   (!table->refreshFooter() ||
                    table->refreshFooter()->state() != kit::RefreshState::Refreshing) &&
                   table->numberOfRowsInSection(0) == rows;
        });
    }
    // No footer offers a further page: none was ever offered, or it shows the end.
    static bool atTheEnd(LPNetListBase *list)
    {
        const kit::RefreshAutoFooter *footer = list->tableView()->refreshFooter();
        return !footer || footer->state() == kit::RefreshState::NoMoreData;
    }
    bool more(LPNetListBase *list, int rows)
    {
        list->refreshControl_manualLoadMoreData();
        return load(list, rows);
    }
    // Taps a row and answers the screen it pushed.
    kit::ViewController *tap(LPNetListBase *list, int row)
    {
        list->tableViewDidSelectRowAtIndexPath(list->tableView(), {0, row});
        driver.waitForAnimations();
        return nav->topViewController();
    }
    ShudanDetailCon *openDetail(ShudanListCon *list, int row, int books)
    {
        auto *detail = dynamic_cast<ShudanDetailCon *>(tap(list, row));
        EXPECT_TRUE(detail);
        if (detail) {
            EXPECT_TRUE(load(detail, books));
        }
        return detail;
    }
    static bool coversIn(kit::TableView *table, const std::vector<int> &rows)
    {
        for (int row : rows) {
            kit::TableViewCell *cell = table->cellForRowAtIndexPath({0, row});
            kit::ImageView *cover = nullptr;
            if (auto *c = dynamic_cast<BookListCellBase *>(cell))
                cover = c->coverView();
            else if (auto *c = dynamic_cast<ShudanDetailCell *>(cell))
                cover = c->coverView();
            if (!cover || cover->image().isNull()) return false;
        }
        return true;
    }
};

TEST_F(ShudanLists, PagesUntilTheSiteSaysThereIsNoMore)
{
    ShudanListCon *list = openList();
    // One filter group: a panel above the list, its first choice asked.
    ASSERT_TRUE(dynamic_cast<LCFilterPannel *>(list->filterView()));
    ASSERT_TRUE(load(list, 3));
    EXPECT_EQ(server.hits("/shudan/hot/1.json"), 1);
    ASSERT_TRUE(more(list, 6));
    EXPECT_EQ(list->tableView()->refreshFooter()->state(), kit::RefreshState::Idle);
    // Page 3 holds fewer rows than a page: the reply says there is no more.
    ASSERT_TRUE(more(list, 7));
    kit::TableView *table = list->tableView();
    EXPECT_TRUE(atTheEnd(list));
    // Scrolling to the end asks for nothing further.
    table->scrollToRowAtIndexPath({0, 6}, kit::ScrollPosition::Bottom, false);
    table->setContentOffset({0, table->contentSize().height() + table->contentInset().bottom -
                                    table->bounds().height()});
    wait(0.5);
    fnd::dispatch::waitForGlobal();
    driver.waitForAnimations();
    EXPECT_EQ(server.hits("/shudan/hot/4.json"), 0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 7);

    // The rows: title, description, the cover when there is one.
    table->scrollToRowAtIndexPath({0, 5}, kit::ScrollPosition::Bottom, false);
    driver.waitForAnimations();
    auto *coverless = dynamic_cast<ShudanListCell *>(table->cellForRowAtIndexPath({0, 5}));
    ASSERT_TRUE(coverless);
    EXPECT_EQ(coverless->titleLb()->text(), QStringLiteral("冷门佳作"));
    ASSERT_TRUE(settle([&] { return coversIn(table, {3, 4}); }));
    EXPECT_TRUE(coverless->coverView()->image().isNull());

    table->setContentOffset({0, -table->contentInset().top});
    driver.waitForAnimations();
    auto *first = dynamic_cast<ShudanListCell *>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLb()->text(), QStringLiteral("十本必读的仙侠小说"));
    EXPECT_EQ(first->detailLb()->text(),
              QStringLiteral("修仙问道，剑气纵横。从凡人到飞升，这十本书各有各的道。"));
    EXPECT_FALSE(first->coverView()->viewWithTag(101));
    // The long description wraps to its four lines inside the row.
    auto *third = dynamic_cast<ShudanListCell *>(table->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(third);
    EXPECT_LE(third->detailLb()->frame().bottom(), third->bounds().height());
    EXPECT_EQ(third->detailLb()->convertRect(third->detailLb()->bounds(), nullptr).right(),
              window->bounds().width() - 15);
    ASSERT_TRUE(settle([&] { return coversIn(table, {0, 1, 2}); }));
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("shudan_list_covers.png"))));
}

TEST_F(ShudanLists, SearchSendsOnlyAWordThatIsThere)
{
    ShudanListCon *list = openSearch();
    kit::SearchBar *bar = list->searchBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->textField()->placeholder(), QStringLiteral("搜索store_lists的书单"));
    EXPECT_EQ(list->navigationItem()->titleView()->frame().width(),
              list->view()->bounds().width() * 0.6);
    EXPECT_TRUE(bar->textField()->isFirstResponder());
    // A search list opened without a configuration has no filters.
    EXPECT_EQ(list->filterView(), nullptr);

    // No word: neither the first showing, a pull by code, a pull by hand nor the search
    // button sends anything, and no pull is left running.
    list->refreshControl_manualRefreshData();
    list->tableView()->refreshHeader()->beginRefreshing();
    bar->setText(QStringLiteral(" \n "));
    bar->searchButtonClicked(bar);
    wait(0.5);
    fnd::dispatch::waitForGlobal();
    driver.waitForAnimations();
    EXPECT_EQ(server.totalHits(), 0);
    EXPECT_FALSE(list->tableView()->refreshHeader()->isRefreshing());

    bar->setText(QStringLiteral("  武侠\n"));
    bar->searchButtonClicked(bar);
    EXPECT_FALSE(bar->textField()->isFirstResponder());
    ASSERT_TRUE(load(list, 2));
    EXPECT_EQ(words(), QStringList{QStringLiteral("武侠")});
    EXPECT_TRUE(atTheEnd(list));
    ASSERT_TRUE(settle([&] { return coversIn(list->tableView(), {0, 1}); }));
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("shudan_search.png"))));

    // A list found by the search is asked for as one found by a search.
    ShudanDetailCon *detail = openDetail(list, 0, 1);
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->fromSearch());
    EXPECT_TRUE(detail->dicShudanInfo().same(list->arrBaseData().array().at(0)));
    EXPECT_EQ(server.hits("/shudan/sdetail/201.json"), 1);
    EXPECT_EQ(detail->title(), QStringLiteral("武侠入门书单"));
}

TEST_F(ShudanLists, AListShowsItsBooksWithItsComments)
{
    ShudanListCon *list = openList();
    ASSERT_TRUE(load(list, 3));
    ShudanDetailCon *detail = openDetail(list, 0, 5);
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->fromSearch());
    EXPECT_EQ(detail->title(), QStringLiteral("十本必读的仙侠小说"));
    EXPECT_EQ(server.hits("/shudan/detail/101.json"), 1);

    kit::TableView *table = detail->tableView();
    auto cell = [&](int row) {
        return dynamic_cast<ShudanDetailCell *>(table->cellForRowAtIndexPath({0, row}));
    };
    ASSERT_TRUE(cell(0) && cell(1));
    EXPECT_EQ(cell(0)->firstLb()->text(), QStringLiteral("剑来"));
    EXPECT_EQ(cell(0)->secondLb()->text(), QStringLiteral("烽火戏诸侯"));
    EXPECT_EQ(cell(0)->thirdLb()->text(),
              services->app->formatBookMoreInfo(detail->arrBaseData().at(0), false));
    EXPECT_FALSE(cell(0)->thirdLb()->text().isEmpty());
    // A long comment takes the lines it needs, whole, between the cover area and the band.
    kit::LinkLabel *comment = cell(0)->detailLb();
    EXPECT_FALSE(comment->isHidden());
    EXPECT_GE(comment->frame().top(), cell(0)->coverView()->frame().bottom() + 15);
    EXPECT_GE(comment->frame().height(),
              comment->sizeThatFits(QSizeF(comment->frame().width(), 0)).height());
    EXPECT_GE(comment->sizeThatFits(QSizeF(comment->frame().width(), 0)).height(),
              3 * QFontMetricsF(comment->font()).height());
    EXPECT_LE(comment->frame().bottom() + 15, cell(0)->line()->frame().top());
    EXPECT_FALSE(cell(0)->line()->isHidden());
    EXPECT_EQ(cell(0)->line()->frame().bottom(), cell(0)->contentView()->bounds().height());
    // No comment: the cover area alone, without the band.
    EXPECT_TRUE(cell(1)->detailLb()->isHidden());
    EXPECT_TRUE(cell(1)->line()->isHidden());
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(),
              services->app->bookListImgSize().height() + 30);
    EXPECT_GT(table->rectForRowAtIndexPath({0, 0}).height(),
              table->rectForRowAtIndexPath({0, 2}).height());
    EXPECT_GT(table->rectForRowAtIndexPath({0, 2}).height(),
              table->rectForRowAtIndexPath({0, 1}).height());
    ASSERT_TRUE(settle([&] { return coversIn(table, {0, 1, 2}); }));
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("shudan_detail_covers.png"))));

    // A book named with its author opens its detail with the row itself; any other opens a
    // search for its name.
    const struct
    {
        int row;
        bool detail;
        QString word;
    } taps[] = {
        {0, true, {}},
        {3, false, QStringLiteral("《将夜》")},
        {4, false, QStringLiteral("无名之书")},
    };
    for (const auto &t : taps) {
        kit::ViewController *top = tap(detail, t.row);
        if (t.detail) {
            auto *book = dynamic_cast<FakeListsBookDetail *>(top);
            ASSERT_TRUE(book) << t.row;
            EXPECT_TRUE(book->dicBook().same(detail->arrBaseData().array().at(t.row)));
        } else {
            auto *search = dynamic_cast<FakeListsBookSearch *>(top);
            ASSERT_TRUE(search) << t.row;
            EXPECT_EQ(search->searchTextOutSide(), t.word);
        }
        pop();
    }
}

TEST_F(ShudanLists, TheRouterOpensTheBookListScreensByName)
{
    discovery::registerScreens();
    LCControllerManager &router = LCControllerManager::sharedInstance();
    const Dict config = action(QStringLiteral("shudanList"));
    auto *list = dynamic_cast<ShudanListCon *>(
        router.get(QStringLiteral("ShudanListCon"),
                   Dict{{"sourceName", "store_lists"}, {"dicConfig", config}}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->sourceName(), QStringLiteral("store_lists"));
    EXPECT_TRUE(list->dicConfig().same(config));
    delete list;
    auto *search = dynamic_cast<ShudanListCon *>(router.get(
        QStringLiteral("ShudanListCon"), Dict{{"sourceName", "store_lists"}, {"search", true}}));
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->search());
    delete search;
    const Dict row{{"id", 101}, {"title", "十本必读的仙侠小说"}};
    auto *detail = dynamic_cast<ShudanDetailCon *>(router.get(
        QStringLiteral("ShudanDetailCon"),
        Dict{{"sourceName", "store_lists"}, {"dicShudanInfo", row}, {"fromSearch", true}}));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->dicShudanInfo().same(row));
    EXPECT_TRUE(detail->fromSearch());
    delete detail;
    EXPECT_TRUE(kit::Registry::shared().isRegistered(QStringLiteral("BookListCon")));
}

// A screen given no usable action ends its pull as a failed one, with nothing asked.
TEST_F(ShudanLists, AScreenWithoutItsActionEndsItsPull)
{
    store->dicModelList()[QStringLiteral("store_lists")].dict().remove(
        QStringLiteral("shudanDetail"));
    BookListCon *books = BookListCon::create();
    books->setSourceName(QStringLiteral("store_lists"));
    ShudanListCon *lists = ShudanListCon::create();
    lists->setSourceName(QStringLiteral("store_lists"));
    ShudanDetailCon *detail = ShudanDetailCon::create();
    detail->setSourceName(QStringLiteral("store_lists"));
    detail->setDicShudanInfo(Dict{{"id", 101}, {"title", "十本必读的仙侠小说"}});
    for (LPNetListBase *screen : std::initializer_list<LPNetListBase *>{books, lists, detail}) {
        push(screen);
        EXPECT_TRUE(load(screen, 0)) << screen->metaObject()->className();
        EXPECT_EQ(screen->curPageIndex(), 0) << screen->metaObject()->className();
        pop();
    }
    EXPECT_EQ(server.totalHits(), 0);
}

// Every request of the list screens is one of their source: a store's book list with the
// details it asks for its rows and its covers, the book lists and their covers, a list's books
// and their covers. Each carries the source's session on its site, never another source's nor
// the one of requests of no source, which both hold one there too.
TEST_F(ShudanLists, EveryRequestOfTheListScreensIsTheirSources)
{
    net::CookieJar &jar = net::CookieJar::shared();
    const std::pair<QString, QString> sessions[] = {{QStringLiteral("store_lists"), "sid=LISTS"},
                                                    {QStringLiteral("另一书源"), "sid=OTHER"},
                                                    {QString(), "sid=NONE"}};
    for (const auto &[partition, session] : sessions)
        jar.storeFromReply(partition, server.url(QStringLiteral("/")), {session + "; Path=/"});
    struct Case
    {
        const char *screens;
        // Opens the screens and waits for their rows and covers.
        std::function<bool()> show;
        // What the site must have been asked for (paths beginning so).
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"a store's book list",
         [&] {
             BookListCon *list = BookListCon::create();
             list->setSourceName(QStringLiteral("store_lists"));
             list->setDicConfig(action(QStringLiteral("bookWorld")));
             push(list);
             if (!load(list, 4)) return false;
             for (int i = 0; i < 20 && list->detailLoading(); ++i) {
                 wait(0.4);
                 fnd::dispatch::waitForGlobal();
             }
             return !list->detailLoading() && settle([&] {
                 return coversIn(list->tableView(), {0, 1, 2, 3});
             });
         },
         {"/list/", "/detail/", "/cover/"}},
        {"the book lists",
         [&] {
             ShudanListCon *list = openList();
             return load(list, 3) && settle([&] { return coversIn(list->tableView(), {0, 1, 2}); });
         },
         {"/shudan/hot/", "/cover/"}},
        {"a list's books",
         [&] {
             ShudanListCon *list = openList();
             if (!load(list, 3) || !settle([&] { return coversIn(list->tableView(), {0, 1, 2}); }))
                 return false;
             // The books' covers are those of the lists: they are not taken from the cache.
             image::ImageCache::shared().clearMemory();
             image::ImageCache::shared().clearDisk();
             server.forgetCookies();
             ShudanDetailCon *detail = openDetail(list, 0, 5);
             return detail && settle([&] { return coversIn(detail->tableView(), {0, 1, 2}); });
         },
         {"/shudan/detail/", "/cover/"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screens);
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        server.forgetCookies();
        ASSERT_TRUE(c.show());
        const auto received = server.cookies();
        for (const std::string &prefix : c.asked)
            EXPECT_TRUE(std::any_of(received.begin(), received.end(), [&](const auto &r) {
                return r.first.starts_with(prefix);
            })) << prefix;
        for (const auto &[path, cookie] : received)
            EXPECT_EQ(cookie, "sid=LISTS") << path;
        nav->popToRootViewController(false);
        driver.waitForAnimations();
    }
    for (const auto &[partition, session] : sessions)
        jar.removePartition(partition);
}
