// The reviews over the loopback site and the real engine: the review square in cards, book
// names in 《》 that open the search for the name (also names a URL parser would mangle),
// a review's detail with the review on top, and the per-book choice of the review source;
// every request of these screens is their source's.

#include "store_fixture.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "discovery/lists/ShupingListCon.h"
#include "discovery/lists/ShupingSourceList.h"
#include "discovery/lists/ShupingView.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/views/image.h"
#include "platform/kit/controls/link_label.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "platform/image/image_cache.h"
#include "platform/net/cookie_jar.h"

#include <algorithm>
#include <functional>
#include <map>

using fnd::Dict;
using fnd::Value;

// Helpers to open the review screens, wait for their rows and reach the views inside the cells.
// The tests look at what is shown and at what the loopback site was asked.
class Reviews : public StoreTest
{
protected:
    // The source and the home flag are set before the push, so that they are in place when the
    // screen loads and asks for its first page.
    ShupingListCon *openSquare()
    {
        ShupingListCon *list = ShupingListCon::create();
        list->setSourceName(QStringLiteral("书海阁"));
        list->setShupingHome(true);
        push(list);
        return list;
    }
    // Moves the clock on so a delayed load can start, then polls. An idle header alone would also
    // hold before the load began, so the exact row count is part of the condition.
    bool loaded(ShupingListCon *list, int rows)
    {
        wait(0.5);
        return settle([&] {
            return list->tableView()->refreshHeader() &&
                   !list->tableView()->refreshHeader()->isRefreshing() &&
                   list->tableView()->numberOfRowsInSection(0) == rows;
        });
    }
    // Gives nullptr when there is no cell at the row or it is not a review cell; callers assert on
    // it before use.
    ShupingView *reviewView(ShupingListCon *list, int row)
    {
        auto *cell =
            dynamic_cast<ShupingListCell *>(list->tableView()->cellForRowAtIndexPath({0, row}));
        return cell ? cell->shupingView() : nullptr;
    }
    // Taps the label where its link to the address is, as a person would.
    bool tapLink(kit::LinkLabel *label, const QString &address)
    {
        // Probes the label every 4 points and taps at the first point whose link has this address.
        // The tap lands 2 points further in both directions, off the very edge of the link. If no
        // probed point matches, nothing is tapped and the result is false.
        for (double y = 2; y < label->bounds().height(); y += 4) {
            for (double x = 2; x < label->bounds().width(); x += 4) {
                if (label->linkAt(QPointF(x, y)) == address) {
                    driver.tapAt(label->convertPoint(QPointF(x + 2, y + 2), nullptr));
                    // Gives the tap time to take effect, so that the screen it opens is on top
                    // when this returns.
                    driver.advanceClock(0.5);
                    driver.waitForAnimations();
                    return true;
                }
            }
        }
        return false;
    }
    // Three sources know the book, but one of them, the comic one, offers no reviews, which leaves
    // two to choose from. A fresh Dict is built on each call, so a change made to one book does
    // not reach the next.
    static Dict bookWithTwoSources()
    {
        return Dict{{"bookName", "活着"},
                    {"author", "余华"},
                    {"_useSName", "书海阁"},
                    {"_sourceIL", Dict{{"漫画乐园", Dict{{"detailUrl", "/detail/b1.json"}}},
                                       {"书海阁", Dict{{"detailUrl", "/detail/b1.json"}}},
                                       {"墨香斋", Dict{{"detailUrl", "/detail/b1.json"}}}}}};
    }
};

// Needs no fixture: the links are found in plain text and their words read back without a screen.
// Each name goes through the whole round, from text to address and back to the word.
TEST(ReviewLinks, BookNamesInBracketsBecomeSearchLinksThatKeepTheName)
{
    struct Case
    {
        const char16_t *text;
        QStringList names;
    };
    // Spaces just inside the brackets are dropped, so 《 三体 》 gives 三体, while those within a name
    // are kept. Brackets holding nothing or just a space give no link.
    const Case cases[] = {
        {u"读完《三体》", {"三体"}},
        {u"《 三体 》和《活着》", {"三体", "活着"}},
        // A parsed URL would lowercase these or refuse them as a host.
        {u"《Harry Potter》", {"Harry Potter"}},
        {u"《A/B?c#d%》", {"A/B?c#d%"}},
        {u"《》与《 》都不算", {}},
        {u"没有书名", {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        QStringList names;
        for (const ShupingView::Link &link : ShupingView::bookLinks(text)) {
            EXPECT_TRUE(link.address.startsWith(QStringLiteral("locallinkSearchBook://")))
                << link.address.toStdString();
            // The link's range starts at the opening bracket, not at the name. In the second text
            // above, the brackets open at positions 0 and 7.
            EXPECT_EQ(text.mid(link.start, link.length).front(), u'《');
            names << LCQuorvelConfig::searchBookLinkWord(link.address);
        }
        // Comparing whole lists also checks the order of the links and that no extra one was
        // found.
        EXPECT_EQ(names, c.names) << text.toStdString();
    }
}

// Checks the text of the cards first, then the pictures, which arrive later than the rows, and
// last the two links of the first card.
TEST_F(Reviews, TheSquareShowsCardsWhoseBookNamesOpenTheSearch)
{
    ShupingListCon *list = openSquare();
    EXPECT_EQ(list->title(), QStringLiteral("广场"));
    ASSERT_TRUE(loaded(list, 3));
    // The square uses style 1, cards without separators; the reviews of a book from the first
    // source below use style 0.
    EXPECT_EQ(list->listSytle(), 1);
    EXPECT_FALSE(list->tableView()->showsSeparators);
    ShupingView *first = reviewView(list, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLb()->text(), QStringLiteral("读书人甲"));
    ASSERT_TRUE(first->scoreLb());
    EXPECT_EQ(first->scoreLb()->text(), QStringLiteral("9分"));
    EXPECT_EQ(first->moreInfoLb()->text(), QStringLiteral("发表于2026-12-01 20:15 共12条跟贴 "));
    EXPECT_EQ(first->detailLb()->text(),
              QStringLiteral("推荐两本好书\n最近读完《 三体 》和《Harry Potter》，都值得一读。"));
    // One link for each of the two names in the text, although the first has spaces inside its
    // brackets.
    EXPECT_EQ(first->detailLb()->links().size(), 2u);
    // No replies: no count; the extra text closes the line.
    ShupingView *second = reviewView(list, 1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->moreInfoLb()->text().contains(QStringLiteral("跟贴")));
    EXPECT_TRUE(second->moreInfoLb()->text().endsWith(QStringLiteral("来自书海阁")));
    EXPECT_TRUE(second->detailLb()->links().empty());
    // Rows that open nothing show no highlight.
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 1})->selectionStyle(),
              kit::SelectionStyle::None);
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 0})->selectionStyle(),
              kit::SelectionStyle::Default);
    // The authors' pictures arrive from the site.
    EXPECT_TRUE(settle([&] {
        for (int row = 0; row < 3; ++row) {
            if (reviewView(list, row)->imageView()->image().isNull()) return false;
        }
        return true;
    }));
    driver.saveScreenshot(screenshotPath(QStringLiteral("reviews_cards.png")));

    // The address carries the name as percent-encoded UTF-8: %E4%B8%89 is 三 and %E4%BD%93 is 体.
    // The search has to receive the decoded word.
    ASSERT_TRUE(
        tapLink(first->detailLb(), QStringLiteral("locallinkSearchBook://%E4%B8%89%E4%BD%93")));
    auto *search = dynamic_cast<FakeStoreSearch *>(nav->topViewController());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->searchTextOutSide(), QStringLiteral("三体"));
    pop();
    // The capitals and the space must survive the way to the search screen. The label is the one
    // fetched before the first link was opened, so the list has to keep its cell while it is
    // covered.
    ASSERT_TRUE(tapLink(first->detailLb(), QStringLiteral("locallinkSearchBook://Harry%20Potter")));
    search = dynamic_cast<FakeStoreSearch *>(nav->topViewController());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->searchTextOutSide(), QStringLiteral("Harry Potter"));
}

// The three rows cover the three outcomes of a tap: row 0 opens a review's detail, row 2 a book,
// and row 1 nothing.
TEST_F(Reviews, ARowOpensTheReviewDetailWithTheReviewOnTopAndItsReplies)
{
    ShupingListCon *list = openSquare();
    ASSERT_TRUE(loaded(list, 3));
    // Measured before the detail opens, because the review on top of the detail has to take
    // exactly the height it had as a row.
    const double height = list->tableView()->rectForRowAtIndexPath({0, 0}).height();
    EXPECT_GT(height, 66 + 63);
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {0, 0});
    driver.waitForAnimations();
    // The detail is another object of the same class as the square, so the cast alone does not
    // prove that anything opened; the comparison with list does.
    auto *detail = dynamic_cast<ShupingListCon *>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_NE(detail, list);
    EXPECT_EQ(detail->title(), QStringLiteral("评论详情"));
    EXPECT_EQ(detail->headerHeight(), height);
    EXPECT_TRUE(detail->shupingHome());
    auto *header = dynamic_cast<ShupingView *>(detail->tableView()->tableHeaderView());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().height(), height);
    EXPECT_EQ(header->nameLb()->text(), QStringLiteral("读书人甲"));
    ASSERT_TRUE(header->scoreLb());
    // The replies are asked with the review as "queryInfo".
    ASSERT_TRUE(loaded(detail, 1));
    // Exactly one hit: opening the detail must not ask for the replies twice.
    EXPECT_EQ(server.hits("/shuping/reply_r1.json"), 1);
    EXPECT_EQ(reviewView(detail, 0)->nameLb()->text(), QStringLiteral("回复者"));
    pop();

    // A book row opens the book detail with the item.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {0, 2});
    driver.waitForAnimations();
    auto *book = dynamic_cast<FakeStoreBookDetail *>(nav->topViewController());
    ASSERT_TRUE(book);
    // same() asks for the identical dict, not one with equal contents, so the book detail works on
    // the list's own item.
    EXPECT_TRUE(book->dicBook().same(list->arrBaseData().array().at(2)));
    pop();
    // A row that opens nothing stays.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {0, 1});
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), list);
}

// Follows one book through its first source, the switch to another, and a second opening that has
// to remember the choice.
TEST_F(Reviews, ABooksReviewsUseTheRememberedSourceAndSwitch)
{
    const Dict book = bookWithTwoSources();
    ShupingSourceList *screen = ShupingSourceList::create();
    screen->setDicBook(book);
    push(screen);
    // The comic source offers no reviews; the first of the others is taken.
    EXPECT_EQ(screen->reviewSources(), (QStringList{"书海阁", "墨香斋"}));
    ASSERT_TRUE(screen->listCon());
    EXPECT_EQ(screen->listCon()->sourceName(), QStringLiteral("书海阁"));
    EXPECT_EQ(screen->title(), QStringLiteral("书海阁"));
    ShupingListCon *list = screen->listCon();
    ASSERT_TRUE(loaded(list, 1));
    EXPECT_EQ(server.hits("/shuping/book_shuhai_b1.json"), 1);
    EXPECT_EQ(list->listSytle(), 0);
    // The alignment also holds vertical flags, so it is masked before the comparison.
    EXPECT_EQ(reviewView(list, 0)->moreInfoLb()->alignment() & Qt::AlignRight, Qt::AlignRight);

    ASSERT_TRUE(screen->switchBtn());
    screen->switchBtn()->trigger();
    driver.waitForAnimations();
    kit::AlertController *sheet = driver.topAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("切换来源"));
    QStringList titles;
    for (kit::AlertAction *action : sheet->actions()) {
        titles << action->title();
        // The source in use is marked by the destructive style; the choice made next is the other
        // one.
        if (action->title() == QStringLiteral("书海阁")) {
            EXPECT_EQ(action->style(), kit::AlertAction::Destructive);
        }
    }
    // Cancel comes first, then the review sources in the order of reviewSources(), the comic one
    // left out.
    EXPECT_EQ(titles, (QStringList{"取消", "书海阁", "墨香斋"}));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("墨香斋")));
    driver.waitForAnimations();
    // Asked from the screen again instead of using the earlier pointer, since the switch may have
    // put another list in its place.
    ASSERT_TRUE(screen->listCon());
    EXPECT_EQ(screen->listCon()->sourceName(), QStringLiteral("墨香斋"));
    EXPECT_EQ(screen->title(), QStringLiteral("墨香斋"));
    ASSERT_TRUE(loaded(screen->listCon(), 1));
    // The look changes with the source: style 1 here, style 0 for the list before the switch.
    EXPECT_EQ(screen->listCon()->listSytle(), 1);
    pop();

    // Opened again in the same run, the book's reviews come from the chosen source.
    ShupingSourceList *again = ShupingSourceList::create();
    // This new book still names 书海阁 in "_useSName", so the source chosen before cannot have come
    // from the dict; it must have been remembered elsewhere.
    again->setDicBook(bookWithTwoSources());
    push(again);
    ASSERT_TRUE(again->listCon());
    EXPECT_EQ(again->listCon()->sourceName(), QStringLiteral("墨香斋"));
}

// The book comes without "_sourceIL", so the screen has nothing to choose from at first and has to
// search the sites, with the header showing its progress.
TEST_F(Reviews, TheSearchFindsTheSourcesOfABooksReviews)
{
    Dict book{{"bookName", "活着"}, {"author", "余华"}};
    ShupingSourceList *screen = ShupingSourceList::create();
    screen->setDicBook(book);
    push(screen);
    kit::RefreshHeader *header = screen->scrollView()->refreshHeader();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("搜索站点中..."));
    EXPECT_FALSE(screen->listCon());
    // The pull's delay, then the search's paced sends.
    for (int i = 0; i < 10 && !screen->listCon(); ++i)
        wait(0.5);
    ASSERT_TRUE(settle([&] { return screen->listCon() && !header->isRefreshing(); }));
    EXPECT_EQ(screen->listCon()->sourceName(), QStringLiteral("书海阁"));
    // The search writes what it finds into the dict the test handed over, so the sources can be
    // read from book here.
    EXPECT_TRUE(book["_sourceIL"]["书海阁"].isDict());
    ASSERT_TRUE(loaded(screen->listCon(), 1));
    EXPECT_EQ(server.hits("/shuping/book_shuhai_b1.json"), 1);
}

// No site knows this book, so the search runs to its end. The header must stop, no list or switch
// button may appear, and the user is told.
TEST_F(Reviews, ABookWithoutReviewSourcesSaysSo)
{
    ShupingSourceList *screen = ShupingSourceList::create();
    screen->setDicBook(Dict{{"bookName", "无名"}, {"author", "某人"}});
    push(screen);
    kit::RefreshHeader *header = screen->scrollView()->refreshHeader();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isRefreshing());
    // Runs the full 5 seconds, as there is no list whose appearance could end the loop early.
    for (int i = 0; i < 10; ++i)
        wait(0.5);
    ASSERT_TRUE(settle([&] { return !header->isRefreshing(); }));
    EXPECT_FALSE(screen->listCon());
    EXPECT_EQ(screen->title(), QStringLiteral("书本评论"));
    EXPECT_FALSE(screen->switchBtn());
    bool told = false;
    // The notice is looked for among the child widgets of the screen's view and recognised by its
    // exact text, because the screen gives no direct access to it.
    for (QWidget *child : screen->view()->findChildren<QWidget *>()) {
        if (auto *hud = dynamic_cast<kit::Hud *>(child))
            told = told || hud->labelText() == QStringLiteral("暂无评论");
    }
    EXPECT_TRUE(told);
}

// Every request of the review screens is one of the reviews' source, on a site two sources
// share: the square's pages and its authors' pictures, a review's detail with the picture of
// the review on top, a book's reviews from the other source. Each carries that source's session,
// never the other's nor the one of requests of no source.
TEST_F(Reviews, EveryRequestOfTheReviewScreensIsTheirSources)
{
    // The jar is shared by the whole process, so the sessions stored here have to be removed at
    // the end or later tests would send them.
    net::CookieJar &jar = net::CookieJar::shared();
    // Three different values, so the cookie that reaches the site tells which partition a request
    // was sent from.
    const std::pair<QString, QString> sessions[] = {{QStringLiteral("书海阁"), "sid=SHUHAI"},
                                                    {QStringLiteral("墨香斋"), "sid=MOXIANG"},
                                                    {QString(), "sid=NONE"}};
    // The sessions are stored for one and the same address. Nothing but the partition keeps them
    // apart, which makes a request from the wrong one visible.
    for (const auto &[partition, session] : sessions)
        jar.storeFromReply(partition, server.url(QStringLiteral("/")), {session + "; Path=/"});
    // A null view is never pictured, so a row without a review cell ends in false instead of a
    // crash.
    const auto pictured = [&](ShupingView *view) {
        return settle([&] { return view && !view->imageView()->image().isNull(); });
    };
    struct Case
    {
        // Names the case in the trace of a failure.
        const char *screen;
        // Opens the screen and waits for its reviews and their pictures.
        std::function<bool()> show;
        // The cookie expected on each request of the case, except for the paths listed in others.
        std::string session;
        // What the site must have been asked for.
        std::vector<std::string> asked;
        // Requests of another source on the way (path, its session).
        std::map<std::string, std::string> others = {};
    };
    const Case cases[] = {
        {"the square",
         [&] {
             // The three rows have a picture each, so the case waits for all three; a request
             // still on its way would be missing from the record.
             ShupingListCon *list = openSquare();
             return loaded(list, 3) && pictured(reviewView(list, 0)) &&
                    pictured(reviewView(list, 1)) && pictured(reviewView(list, 2));
         },
         "sid=SHUHAI",
         {"/shuping/square_1.json", "/cover/1.png", "/cover/2.png", "/cover/3.png"}},
        {"a review's detail",
         [&] {
             ShupingListCon *list = openSquare();
             // The row's picture has to be there before the caches are emptied. If it were still
             // loading, its request could arrive later and be taken for the one of the header.
             if (!loaded(list, 3) || !pictured(reviewView(list, 0))) return false;
             // The picture on top is the row's: it is not taken from the cache.
             image::ImageCache::shared().clearMemory();
             image::ImageCache::shared().clearDisk();
             // Drops the record of the square's requests. Without this, the row's own request for
             // /cover/1.png would satisfy the check meant for the picture on top of the detail.
             server.forgetCookies();
             list->tableViewDidSelectRowAtIndexPath(list->tableView(), {0, 0});
             driver.waitForAnimations();
             auto *detail = dynamic_cast<ShupingListCon *>(nav->topViewController());
             // Also compares with list, as the square has the same class and would pass the cast
             // if no detail had opened.
             return detail && detail != list && loaded(detail, 1) &&
                    pictured(dynamic_cast<ShupingView *>(detail->tableView()->tableHeaderView()));
         },
         "sid=SHUHAI",
         {"/shuping/reply_r1.json", "/cover/1.png"}},
        {"a book's reviews from the other source",
         [&] {
             // Names 墨香斋 both as the source in use and as the one source known for the book. 书海阁
             // is not among them, which is why its search shows up in others.
             ShupingSourceList *screen = ShupingSourceList::create();
             screen->setDicBook(
                 Dict{{"bookName", "活着"},
                      {"author", "余华"},
                      {"_useSName", "墨香斋"},
                      {"_sourceIL", Dict{{"墨香斋", Dict{{"detailUrl", "/detail/b1.json"}}}}}});
             push(screen);
             ShupingListCon *list = screen->listCon();
             return list && list->sourceName() == QStringLiteral("墨香斋") && loaded(list, 1) &&
                    pictured(reviewView(list, 0));
         },
         "sid=MOXIANG",
         {"/shuping/book_moxiang_b1.json", "/cover/3.png"},
         // The book is looked for on the other review source: that source's own search.
         {{"/search/huozhe.json", "sid=SHUHAI"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        // A picture found in the cache makes no request. /cover/3.png is loaded by the square and
        // expected again in the last case, so both caches are emptied before each case.
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        server.forgetCookies();
        ASSERT_TRUE(c.show());
        // Taken once, after show() has seen the rows and pictures arrive, so both checks below
        // look at the same record of paths and cookies.
        const auto received = server.cookies();
        // First that the expected requests were made at all; otherwise the cookie check below
        // could pass on an empty record.
        for (const std::string &path : c.asked)
            EXPECT_TRUE(std::any_of(received.begin(), received.end(), [&](const auto &r) {
                return r.first == path;
            })) << path;
        // Goes over everything received, also paths not listed in asked. /search/huozhe.json in
        // the last case must carry sid=SHUHAI; any other path there must carry sid=MOXIANG.
        for (const auto &[path, cookie] : received)
            EXPECT_EQ(cookie, c.others.count(path) ? c.others.at(path) : c.session) << path;
        // Takes the screens of this case off the stack, so that the next one starts from the root
        // again.
        nav->popToRootViewController(false);
        driver.waitForAnimations();
    }
    for (const auto &[partition, session] : sessions)
        jar.removePartition(partition);
}
