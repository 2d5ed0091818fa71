// The chapter-update check: which books a pull re-queries, the header's count, the spinner,
// the failure list, the "更新" badge; the automatic check on appearance and the backups.

#include "shelf_fixture.h"

#include "platform/kit/alerts/hud.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/net/reachability.h"
#include "shelf/cells/BookShelfCells.h"

namespace {

using fnd::Dict;

class UpdateCheckTest : public ShelfTest
{
protected:
    Dict shelved(const QString &name, int n, const QString &source,
                 std::optional<double> checkedAgo,
                 const QString &lastTitle = QStringLiteral("第三章 入城"))
    {
        Dict b = book(name, QStringLiteral("某"), n, source);
        entry(b).set("_cpCount", "3");
        entry(b).set("lastChapterTitle", lastTitle);
        if (checkedAgo) entry(b).set("_qCTime", QString::asprintf("%f", clock.now() - *checkedAgo));
        shelve(b);
        return b;
    }

    // Three due books (one of them fails), and three that are not due.
    void dueShelf()
    {
        shelved(QStringLiteral("出山记"), 1, "site", 700);
        shelved(QStringLiteral("雨夜行"), 2, "site", 11 * 60, QStringLiteral("第三章 灯下"));
        shelved(QStringLiteral("失联书"), 3, "site", std::nullopt);
        shelved(QStringLiteral("漫画集"), 4, "comics", 3600);
        Dict stopped = shelved(QStringLiteral("停更书"), 5, "site", std::nullopt);
        stopped.set("_stopUpdate", "");
        shelved(QStringLiteral("刚查过"), 1, "site", 100);
    }

    int catalogueHits()
    {
        int hits = 0;
        for (int n = 1; n <= 5; ++n)
            hits += site.hits(QStringLiteral("/book/%1/chapters.json").arg(n).toStdString());
        return hits;
    }
    kit::RefreshHeader *header() { return screen->scrollView()->refreshHeader(); }
    BookShelfListCell *rowOf(const QString &name)
    {
        const int i = int(rowNames().indexOf(name));
        return i < 0 ? nullptr
                     : dynamic_cast<BookShelfListCell *>(
                           screen->tableView()->cellForRowAtIndexPath(kit::IndexPath{0, i}));
    }
    bool spinning(const QString &name)
    {
        BookShelfListCell *cell = rowOf(name);
        return cell && cell->hasUpdatingView() && cell->updatingView()->isAnimating();
    }
    kit::Hud *hud()
    {
        for (kit::View *v : screen->view()->subviews()) {
            if (auto *h = dynamic_cast<kit::Hud *>(v)) return h;
        }
        return nullptr;
    }
};

TEST_F(UpdateCheckTest, APullRequeriesTheDueBooksOneAtATime)
{
    dueShelf();
    showShelf();
    screen->refreshControl_manualRefreshData();
    // Every row spins at once, except a book that is never updated.
    EXPECT_TRUE(spinning(u"漫画集"_qs));
    EXPECT_FALSE(spinning(u"停更书"_qs));

    clock.advance(0.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->dicUpdatingBook().size() == 3; }));
    QStringList counts{header()->stateLabel()->text()};
    EXPECT_TRUE(spinning(u"出山记"_qs));
    EXPECT_FALSE(spinning(u"漫画集"_qs));
    EXPECT_FALSE(spinning(u"刚查过"_qs));
    EXPECT_EQ(catalogueHits(), 0);

    for (qsizetype left = 2; left >= 0; --left) {
        clock.advance(0.3);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return screen->dicUpdatingBook().size() == left;
        })) << left;
        if (left > 0) counts.append(header()->stateLabel()->text());
    }
    EXPECT_EQ(counts, (QStringList{u"剩余3本书..."_qs, u"剩余2本书..."_qs, u"剩余1本书..."_qs}));
    EXPECT_FALSE(header()->isRefreshing());
    EXPECT_EQ(site.hits("/book/1/chapters.json"), 1);
    EXPECT_EQ(site.hits("/book/4/chapters.json") + site.hits("/book/5/chapters.json"), 0);

    ASSERT_TRUE(screen->arrCatalogUpdateFailName().has_value());
    EXPECT_EQ(*screen->arrCatalogUpdateFailName(), QStringList{u"失联书(某)"_qs});
    ASSERT_TRUE(hud());
    EXPECT_EQ(hud()->labelText(), u"更新失败的书本"_qs);
    EXPECT_EQ(hud()->detailsText(), u"失联书(某)"_qs);

    // The book with a new chapter is badged; the unchanged one is not.
    ASSERT_TRUE(rowOf(u"雨夜行"_qs));
    EXPECT_TRUE(rowOf(u"雨夜行"_qs)->hasUpdatedLb() && !rowOf(u"雨夜行"_qs)->updatedLb()->hidden());
    EXPECT_EQ(rowOf(u"雨夜行"_qs)->thirdLb()->text().section(u'•', 1), u"第四章 远行"_qs);
    EXPECT_TRUE(!rowOf(u"出山记"_qs)->hasUpdatedLb() || rowOf(u"出山记"_qs)->updatedLb()->hidden());
    EXPECT_FALSE(spinning(u"出山记"_qs));
}

// The list/grid switch makes a new header, which can be pulled while a pass is still
// sending. The second pass starts 0.5 s after the pull; the first goes on sending until
// then, and what it has not sent by then the second sends.
TEST_F(UpdateCheckTest, APullAfterAStyleSwitchMidPassStillEnds)
{
    dueShelf();
    showShelf();
    screen->refreshControl_manualRefreshData();
    clock.advance(0.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->dicUpdatingBook().size() == 3; }));
    // Newest first: 失联书 (its query fails), then 雨夜行; 出山记 would be third.
    clock.advance(0.3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->dicUpdatingBook().size() == 2; }));
    ASSERT_EQ(site.hits("/book/3/chapters.json"), 1);

    screen->onChangeStyleEvent();
    driver.waitForAnimations();
    ASSERT_EQ(screen->scrollViewType(), 1);
    ASSERT_FALSE(header()->isRefreshing());
    screen->refreshControl_manualRefreshData();
    clock.advance(0.3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->dicUpdatingBook().size() == 1; }));
    ASSERT_EQ(site.hits("/book/2/chapters.json"), 1);
    clock.advance(0.2);
    // The second pass: the book the first never sent, and the failed one again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->dicUpdatingBook().size() == 2; }));
    EXPECT_EQ(header()->stateLabel()->text(), u"剩余2本书..."_qs);
    for (int sent = 3; sent <= 4; ++sent) {
        clock.advance(0.3);
        ASSERT_TRUE(testsupport::waitUntil([&] { return catalogueHits() == sent; })) << sent;
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->dicUpdatingBook().isEmpty(); }));
    EXPECT_FALSE(header()->isRefreshing());
    EXPECT_EQ(*screen->arrCatalogUpdateFailName(), QStringList{u"失联书(某)"_qs});
    EXPECT_EQ(site.hits("/book/1/chapters.json"), 1);
    EXPECT_EQ(site.hits("/book/2/chapters.json"), 1);
    EXPECT_EQ(site.hits("/book/3/chapters.json"), 2);

    // Back in the list no row spins, and the next pull takes the failed book again.
    screen->onChangeStyleEvent();
    driver.waitForAnimations();
    EXPECT_FALSE(spinning(u"出山记"_qs));
    EXPECT_FALSE(spinning(u"失联书"_qs));
    screen->refreshControl_manualRefreshData();
    EXPECT_TRUE(header()->isRefreshing());
    clock.advance(0.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->dicUpdatingBook().size() == 1; }));
    clock.advance(0.3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !header()->isRefreshing(); }));
}

TEST_F(UpdateCheckTest, APullWithNothingDueEndsAtOnce)
{
    shelved(QStringLiteral("刚查过"), 1, "site", 100);
    showShelf();
    // At rest the header's texts stay out of sight under the translucent bar.
    EXPECT_TRUE(header()->stateLabel()->hidden());
    screen->refreshControl_manualRefreshData();
    EXPECT_TRUE(header()->isRefreshing());
    EXPECT_FALSE(header()->stateLabel()->hidden());
    clock.advance(0.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !header()->isRefreshing(); }));
    EXPECT_FALSE(screen->arrCatalogUpdateFailName().has_value());
    EXPECT_FALSE(spinning(u"刚查过"_qs));
    EXPECT_EQ(catalogueHits(), 0);
}

TEST_F(UpdateCheckTest, AppearanceChecksAsTheSettingSays)
{
    struct Case
    {
        qint64 updateType;
        double lastCheckAgo;
        bool network;
        bool refreshes;
    };
    const Case cases[] = {
        {600, 601, true, true}, {600, 600, true, false},  {0, 1e6, true, false},
        {-1, 0, true, true},    {600, 601, false, false},
    };
    for (const Case &c : cases) {
        services.settings->setObject(c.updateType, "bs_updateType");
        services.defaults->set("bs_lUTime", clock.now() - c.lastCheckAgo);
        services.reachability.setStatus(c.network ? net::Reachability::Status::Unknown
                                                  : net::Reachability::Status::NotReachable);
        showShelf();
        EXPECT_EQ(header()->isRefreshing(), c.refreshes)
            << c.updateType << " " << c.lastCheckAgo << " " << c.network;
        header()->endRefreshing();
    }
    services.reachability.setStatus(net::Reachability::Status::Unknown);
}

TEST_F(UpdateCheckTest, BackupsStartOnEveryAppearanceButTheFirst)
{
    showShelf();
    EXPECT_EQ(host.backups, 0);
    nav->pushViewController(new kit::ViewController, false);
    driver.waitForAnimations();
    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(host.backups, 1);
}

} // namespace
