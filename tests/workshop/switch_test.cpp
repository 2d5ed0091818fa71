/*
 * Runs the source-switch screen on a shelf book with three sources, served by a loopback HTTP
 * server, and checks which of them are queried as the test's clock is moved by hand. The set-up
 * registers the three sources with a chapter list rule that leads to the server. A test then
 * builds the book, gives it to the controller before showing it, and reads the outcome from the
 * controller's waiting and updating states, from the server's hit counts and from the book itself.
 * The last test takes the confirmation alert's path instead, with no query.
 */
#include "workshop_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/table_view_cell.h"
#include "storage/shelf/BookKeys.h"
#include "workshop/switch/BookSourceSwitchVC1.h"

class SwitchTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // A fatal failure here ends the set-up, and GoogleTest then skips the test body, so no
        // test runs against a server that did not start.
        ASSERT_TRUE(site.start());
        const QString base = site.baseUrl();
        fnd::Dict models;
        for (const QString &name :
             {QStringLiteral("甲站"), QStringLiteral("乙站"), QStringLiteral("丙站")}) {
            // The requestInfo script rewrites the book's detail address: "/book/2/detail.json"
            // becomes "/book/2/chapters.json", the path whose hits the tests count.
            fnd::Dict chapterList{
                {"validConfig", 1},
                {"actionID", "chapterList"},
                {"parserID", "DOM"},
                {"responseFormatType", "json"},
                {"host", base},
                {"requestInfo", "@js: return result.replace('detail.json', 'chapters.json')"},
                {"list", "chapters"},
                {"title", "name"},
                {"url", "path"}};
            fnd::Dict model = source(name, "text", base);
            model.set("chapterList", chapterList);
            models.set(name, model);
        }
        add(models);
    }

    // A shelf book on the three sources; 乙站's catalogue is 2000 s old, the others 1000 s.
    fnd::Dict shelvedBook()
    {
        fnd::Dict record{{"bookName", "三源书"}, {"author", "某人"}};
        for (const QString &name :
             {QStringLiteral("甲站"), QStringLiteral("乙站"), QStringLiteral("丙站")})
            books.addSuccessSource(name, fnd::Dict{{"detailUrl", "/book/2/detail.json"}}, record);
        // A second pass, because the per-source entries it changes exist only once
        // addSuccessSource has run. It relies on the value read from the record sharing its
        // contents: the time is set in place and not written back.
        for (const QString &name :
             {QStringLiteral("甲站"), QStringLiteral("乙站"), QStringLiteral("丙站")})
            record.value(bookkey::kSourceIL)[name].dict().set(
                "_qCTime", kStart - (name == "乙站" ? 2000 : 1000));
        record.set(bookkey::kUseSName, "甲站");
        // One author entry, which the second section's header counts as (1).
        record.set(bookkey::kDifAuthor, fnd::Dict{{"别人", "📖"}});
        shelf->addBook(record, {});
        return record;
    }

    testsupport::LoopbackServer site{QStringLiteral("shelf_update")};
};

// A source 1000 s old counts as fresh and one 2000 s old as stale. Both kinds start in the queue,
// but only the stale one passes from waiting to updating.
TEST_F(SwitchTest, TheStaleSourceIsQueriedWithinOneTickAndTheOthersAreNot)
{
    const fnd::Dict book = shelvedBook();
    auto *vc = BookSourceSwitchVC1::create();
    vc->setDicFatBook(book);
    testsupport::showInWindow(window, vc);
    ASSERT_EQ(vc->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(vc->tableViewTitleForHeaderInSection(vc->tableView(), 0), "当前站点(3)");
    EXPECT_EQ(vc->tableViewTitleForHeaderInSection(vc->tableView(), 1),
              "相同书名不同作者的书籍(1)");
    EXPECT_TRUE(vc->isWaiting("乙站"));
    clock.advance(0.5);
    testsupport::drainEvents();
    EXPECT_TRUE(vc->isUpdating("乙站")) << "the stale source goes at the first tick";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !vc->isUpdating("乙站"); }));
    // The fresh ones leave the queue one per tick without a query.
    for (int tick = 0; tick < 2; ++tick) {
        clock.advance(0.5);
        testsupport::drainEvents();
    }
    EXPECT_FALSE(vc->isWaiting("甲站") || vc->isWaiting("丙站"));
    EXPECT_FALSE(vc->isUpdating("甲站") || vc->isUpdating("丙站"));
    EXPECT_EQ(site.hits("/book/2/chapters.json"), 1) << "only the stale source is queried";
    // Read through the dictionary the test kept, so this also shows that the reply was written
    // into the book given to the controller.
    const fnd::Value info = book.value(bookkey::kSourceIL)["乙站"];
    EXPECT_FALSE(info["lastChapterTitle"].toString().isEmpty());
    EXPECT_EQ(site.hits("/book/2/chapters.json"), 1);
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_switch.png")));

    // "更新" queries even a fresh source, half a second later.
    const int row = int(vc->tableView()->numberOfRowsInSection(0));
    ASSERT_EQ(row, 3);
    auto actions = vc->tableViewEditActionsForRowAtIndexPath(vc->tableView(), {0, 0});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].title, "更新");
    actions[0].handler({0, 0});
    clock.advance(0.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return site.hits("/book/2/chapters.json") == 2; }));
    // The reply is handled against the test's services: let it arrive before they go.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !vc->isUpdating("甲站") && !vc->isUpdating("乙站") && !vc->isUpdating("丙站");
    }));
}

// The entry goes only through the alert's "删除" button. The shelf count at the end shows that the
// book itself was not taken along.
TEST_F(SwitchTest, RemovingASameNameEntryLeavesTheShelfBook)
{
    const fnd::Dict book = shelvedBook();
    auto *vc = BookSourceSwitchVC1::create();
    vc->setDicFatBook(book);
    testsupport::showInWindow(window, vc);
    vc->onRemoveDifAuthorEvent("别人");
    driver.answerAlert("删除");
    EXPECT_TRUE(vc->arrRelatedBook().isEmpty());
    EXPECT_EQ(vc->tableViewTitleForHeaderInSection(vc->tableView(), 1),
              "相同书名不同作者的书籍(0)");
    EXPECT_EQ(shelf->getBooksByGroupKey().size(), 1);
}
