// The store homes over their loopback site and the real engine: the source each home uses
// (saved, else best-weighted, text first), tabs ordered by "_sIndex" or by pinyin, one page
// loaded at a time, a rebuild after "切换", the search buttons, and the alert when no source
// is usable.

#include "store_fixture.h"

#include "discovery/lists/BookListCellBase.h"
#include "discovery/lists/BookListCon.h"
#include "discovery/lists/ShupingListCon.h"
#include "discovery/store/StoreHomes.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/controls.h"

using fnd::Dict;
using fnd::Value;

namespace {

QStringList pagePaths(BookStoreBaseCon *home)
{
    QStringList paths;
    for (kit::ViewController *page : home->pageControllers()) {
        if (auto *list = dynamic_cast<BookListCon *>(page))
            paths << list->dicConfig()["requestInfo"].toString().section(u'/', 2).section(u'_', 0,
                                                                                          1);
        else if (auto *shudan = dynamic_cast<FakeStoreShudanList *>(page))
            paths << shudan->dicConfig()["requestInfo"].toString().section(u'/', 2).section(u'_', 0,
                                                                                            1);
    }
    return paths;
}

} // namespace

class StoreHomes : public StoreTest
{
protected:
    template <class Home> Home *open(const QString &title)
    {
        Home *home = Home::create();
        home->setTitle(title);
        nav->navigationBar()->setTranslucent(false);
        push(home);
        return home;
    }
    // The first page's pull: its delay, then the engine's reply.
    bool loaded(BookListCon *list, int rows)
    {
        wait(0.5);
        return settle([&] {
            return list->tableView()->refreshHeader() &&
                   !list->tableView()->refreshHeader()->isRefreshing() &&
                   list->tableView()->numberOfRowsInSection(0) == rows;
        });
    }
    BookListCon *page(BookStoreBaseCon *home, int index)
    {
        return dynamic_cast<BookListCon *>(home->pageControllers().at(size_t(index)));
    }
};

TEST_F(StoreHomes, CategoriesPickTheBestWeightedTextSourceOrderTabsBySIndexAndRebuildOnSwitch)
{
    BookWorldHomeCon *home = open<BookWorldHomeCon>(QStringLiteral("分类"));
    // The comic source weighs 9 and the disabled one 50: the first text source of weight 2 wins.
    EXPECT_EQ(home->lastSourceName(), QStringLiteral("书海阁"));
    EXPECT_EQ(home->title(), QStringLiteral("书海阁"));
    // "_sIndex" orders the tabs; the unusable category has no tab.
    EXPECT_EQ(pagePaths(home), (QStringList{"shuhai_dushi", "shuhai_lishi", "shuhai_xuanhuan"}));
    ASSERT_TRUE(home->pageTitleView());
    EXPECT_EQ(home->pageTitleView()->count(), 3);
    EXPECT_EQ(home->pageTitleView()->frame(), QRectF(0, 0, window->bounds().width(), 37.5));
    EXPECT_EQ(home->pageContentScrollView()->frame().top(), 37.5);
    ASSERT_TRUE(loaded(page(home, 0), 2));
    EXPECT_EQ(page(home, 0)->arrBaseData().array().at(0)["bookName"].toString(),
              QStringLiteral("大医凌然"));
    // Only the page on screen loads; the best source is not written back.
    EXPECT_EQ(server.hits("/world/shuhai_lishi_1.json"), 0);
    EXPECT_TRUE(services->defaults->value(QStringLiteral("bookworldSourceName")).isNil());
    EXPECT_TRUE(settle([&] {
        for (int row = 0; row < 2; ++row) {
            auto *cell = dynamic_cast<BookListCellBase *>(
                page(home, 0)->tableView()->cellForRowAtIndexPath({0, row}));
            if (!cell || cell->coverView()->image().isNull()) return false;
        }
        return true;
    }));
    driver.saveScreenshot(screenshotPath(QStringLiteral("store_home_tabs.png")));

    // A tab tap shows its page, which loads then.
    home->pageTitleViewSelectedIndex(home->pageTitleView(), 1);
    ASSERT_TRUE(loaded(page(home, 1), 1));
    EXPECT_EQ(server.hits("/world/shuhai_lishi_1.json"), 1);

    // "切换" asks the picker for the action, from the current source; the choice rebuilds.
    ASSERT_TRUE(home->switchBtn());
    home->switchBtn()->trigger();
    ASSERT_EQ(picker.asked, QStringList{QStringLiteral("bookWorld/书海阁")});
    picker.answer(QStringLiteral("墨香斋"));
    driver.waitForAnimations();
    EXPECT_EQ(services->defaults->string(QStringLiteral("bookworldSourceName")),
              QStringLiteral("墨香斋"));
    EXPECT_EQ(home->title(), QStringLiteral("墨香斋"));
    // Its first category has no "_sIndex": every tab goes by pinyin (dushi, kehuan, lishi, wuxia).
    EXPECT_EQ(pagePaths(home),
              (QStringList{"moxiang_dushi", "moxiang_kehuan", "moxiang_lishi", "moxiang_wuxia"}));
    ASSERT_TRUE(loaded(page(home, 0), 1));
    EXPECT_EQ(page(home, 0)->arrBaseData().array().at(0)["bookName"].toString(),
              QStringLiteral("全职高手"));

    // Coming back with the same source keeps the pages as they are.
    kit::ViewController *first = home->pageControllers().front();
    push(FakeStoreHistory::create());
    pop();
    EXPECT_EQ(home->pageControllers().front(), first);
}

TEST_F(StoreHomes, SourceChoiceFollowsWeightKindAndTheSavedName)
{
    struct Case
    {
        const char *action;
        const char16_t *expected;
    };
    // The comic source outweighs every text source, and still loses to them.
    for (const Case &c :
         {Case{"bookWorld", u"书海阁"}, Case{"shupingHome", u"书海阁"},
          Case{"shupingList", u"书海阁"}, Case{"", u"书海阁"}, Case{"relatedWord", u""}}) {
        EXPECT_EQ(BookStoreBaseCon::weightestSourceNameByActionType(QString::fromLatin1(c.action)),
                  QString::fromUtf16(c.expected))
            << c.action;
    }
    // Only the comic source offers... nothing else: with the text sources off, it is chosen.
    for (const char16_t *name : {u"书海阁", u"墨香斋"})
        store->dicModelList()
            .value(QString::fromUtf16(name))
            .dict()
            .set(QStringLiteral("enable"), false);
    EXPECT_EQ(BookStoreBaseCon::weightestSourceNameByActionType(QStringLiteral("bookWorld")),
              QStringLiteral("漫画乐园"));
    for (const char16_t *name : {u"书海阁", u"墨香斋"})
        store->dicModelList()
            .value(QString::fromUtf16(name))
            .dict()
            .set(QStringLiteral("enable"), true);

    BookWorldHomeCon *home = open<BookWorldHomeCon>(QStringLiteral("分类"));
    // A source of weight 0 is never chosen automatically, but stays when the user chose it.
    services->defaults->set(QStringLiteral("bookworldSourceName"), QStringLiteral("零权重站"));
    EXPECT_EQ(home->getUseSourceName(), QStringLiteral("零权重站"));
    // A disabled saved source gives way to the best one; the saved name stays.
    services->defaults->set(QStringLiteral("bookworldSourceName"), QStringLiteral("停用书站"));
    EXPECT_EQ(home->getUseSourceName(), QStringLiteral("书海阁"));
    EXPECT_EQ(services->defaults->string(QStringLiteral("bookworldSourceName")),
              QStringLiteral("停用书站"));
    // So does a saved source the store no longer has.
    services->defaults->set(QStringLiteral("bookworldSourceName"), QStringLiteral("不存在"));
    EXPECT_EQ(home->getUseSourceName(), QStringLiteral("书海阁"));
}

TEST_F(StoreHomes, WithoutAUsableSourceTheTabsGoAndAnAlertSaysWhy)
{
    BookWorldHomeCon *home = open<BookWorldHomeCon>(QStringLiteral("分类"));
    ASSERT_TRUE(home->pageContentScrollView());
    for (const auto &[name, model] : store->dicModelList())
        model.dict().set(QStringLiteral("enable"), false);
    home->resetContent();
    driver.waitForAnimations();
    EXPECT_FALSE(home->pageContentScrollView());
    EXPECT_FALSE(home->pageTitleView());
    EXPECT_TRUE(home->lastSourceName().isEmpty());
    kit::AlertController *alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("无可用站点"));
    EXPECT_EQ(alert->message(), QStringLiteral("无法使用分类，请前往配置"));
    EXPECT_TRUE(driver.answerAlert(QStringLiteral("取消")));
    // Under the alert the home says the same, with the ways to get sources, not a blank page.
    ui::EmptyStateView *empty = home->noneSourceView();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("无可用站点"));
    EXPECT_EQ(empty->hint(), QStringLiteral("无法使用分类，请前往配置"));
    ASSERT_EQ(empty->buttons().size(), 2u);
    EXPECT_EQ(empty->buttons()[0]->title(), QStringLiteral("配置书源"));
    EXPECT_EQ(empty->buttons()[1]->title(), QStringLiteral("导入书源"));
    driver.saveScreenshot(screenshotPath(QStringLiteral("store_home_no_source.png")));
    // A source back: the tabs return and the empty state goes.
    store->dicModelList()
        .value(QStringLiteral("书海阁"))
        .dict()
        .set(QStringLiteral("enable"), true);
    home->resetContent();
    driver.waitForAnimations();
    EXPECT_TRUE(home->pageContentScrollView());
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(StoreHomes, SearchButtonsFollowTheSource)
{
    BookWorldHomeCon *world = open<BookWorldHomeCon>(QStringLiteral("分类"));
    ASSERT_TRUE(world->searchBtn());
    world->searchBtn()->trigger();
    driver.waitForAnimations();
    auto *search = dynamic_cast<FakeStoreSearch *>(nav->topViewController());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->searchSourceName(), QStringLiteral("书海阁"));
    pop();
    // A source without search rules says so instead.
    world->onBookSourceSwitch(QStringLiteral("墨香斋"));
    world->searchBtn()->trigger();
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), world);

    ShudanHomeCon *lists = open<ShudanHomeCon>(QStringLiteral("书单"));
    EXPECT_EQ(lists->lastSourceName(), QStringLiteral("书海阁"));
    // The book-list screens are opened by name; their titles go by pinyin (remen, zuixin).
    EXPECT_EQ(pagePaths(lists), (QStringList{"shuhai_hot", "shuhai_new"}));
    ASSERT_TRUE(lists->searchBtn());
    EXPECT_TRUE(lists->searchBtn()->isEnabled());
    lists->searchBtn()->trigger();
    driver.waitForAnimations();
    auto *shudanSearch = dynamic_cast<FakeStoreShudanList *>(nav->topViewController());
    ASSERT_TRUE(shudanSearch);
    EXPECT_TRUE(shudanSearch->search());
    EXPECT_EQ(shudanSearch->sourceName(), QStringLiteral("书海阁"));
}

TEST_F(StoreHomes, TheReviewSquareIsOnePageThatCoversTheTitleBar)
{
    ShequHomeCon *home = open<ShequHomeCon>(QStringLiteral("广场"));
    EXPECT_EQ(home->lastSourceName(), QStringLiteral("书海阁"));
    ASSERT_EQ(home->pageControllers().size(), 1u);
    auto *list = dynamic_cast<ShupingListCon *>(home->pageControllers().front());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->shupingHome());
    EXPECT_EQ(home->pageContentScrollView()->frame().top(), 0);
    EXPECT_FALSE(home->searchBtn());
}

TEST(StoreTitleOrder, ChineseTitlesGoByPinyin)
{
    QStringList titles{QStringLiteral("武侠"), QStringLiteral("历史"), QStringLiteral("科幻"),
                       QStringLiteral("都市"), QStringLiteral("玄幻"), QStringLiteral("奇幻")};
    std::stable_sort(titles.begin(), titles.end(), BookStoreBaseCon::titleLess);
    EXPECT_EQ(titles, (QStringList{"都市", "科幻", "历史", "奇幻", "武侠", "玄幻"}));
}
