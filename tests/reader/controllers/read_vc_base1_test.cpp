// Opening a book: the catalogue query and its cache policies, the silent refresh of an
// expired copy, the error panel, source switching, history and the side actions.

#include "platform/kit/application/application.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/alerts/popover_menu.h"
#include "reader_fixture.h"
#include "storage/database/BookDbManager.h"

namespace {

// Gives null when there is no panel, and also when the tagged view is not a button, so callers
// must check the result before tapping it.
kit::Button *errorButton(ReadVCBase1 *reader, int tag)
{
    return reader->errorView() ? dynamic_cast<kit::Button *>(reader->errorView()->viewWithTag(tag))
                               : nullptr;
}

// The position a reader asks for when its book carries no record: the first chapter at its start.
fnd::Value startRecord()
{
    return fnd::Dict{{QStringLiteral("cpIndex"), 0}, {QStringLiteral("progress"), 0}};
}

} // namespace

TEST_F(ReaderTest, OpensWithTipThenShowsTheRecordWhenTheCatalogueArrives)
{
    TestReader *reader = openReader(shelvedBook());

    ASSERT_NE(reader->loadCatalogTip(), nullptr);
    EXPECT_EQ(reader->loadCatalogTip()->labelText(), QStringLiteral("目录加载中"));
    ASSERT_EQ(catalog.sent.size(), 1u);
    // Policy 2 is expected whenever the reader holds no catalogue, here and after a retry or a
    // change of source.
    EXPECT_EQ(catalog.sent[0].policy, 2); // no catalogue yet: any cached copy will do
    // The position has to be kept until the catalogue arrives, since no chapter can be opened
    // without one.
    EXPECT_EQ(reader->dicGoAfterLoadCatalog(), startRecord());
    // The history entry and the last book's key are written on opening. A book whose catalogue
    // never arrives is therefore still remembered.
    EXPECT_FALSE(services->books->readHistory(reader->bookKey()).isNil());
    EXPECT_EQ(services->defaults->value(QStringLiteral("lrBookKey")).toString(), reader->bookKey());
    EXPECT_EQ(searchStops, 1);

    catalog.reply(catalogue(3));
    EXPECT_EQ(reader->loadCatalogTip(), nullptr);
    EXPECT_EQ(reader->arrCatalog().array().size(), 3);
    ASSERT_TRUE(reader->container);
    // The order matters: the container is cleared for the new catalogue first and sent to the
    // record second. The other way round, the clear would wipe the page just opened.
    EXPECT_EQ(reader->container->calls,
              QStringList({QStringLiteral("clear"), QStringLiteral("gotoRecord")}));
    EXPECT_EQ(reader->container->records.back(), startRecord());
    // Once used, the waiting record is dropped, so a later catalogue cannot throw the user back to
    // this place.
    EXPECT_TRUE(reader->dicGoAfterLoadCatalog().isNil());
    EXPECT_EQ(reader->lastResponseUrl(), QStringLiteral("http://127.0.0.1/book/1"));

    // With the catalogue held, a fresh cached copy is enough.
    reader->loadCatalog(false, false);
    EXPECT_EQ(catalog.sent.back().policy, 0);
    reader->loadCatalog(false, true);
    // With a catalogue held, the second argument picks the policy: false gives 0 and true gives 1.
    EXPECT_EQ(catalog.sent.back().policy, 1);
}

TEST_F(ReaderTest, ExpiredCachedCatalogueIsRefreshedSilentlyOnTheMainThreadOneSecondLater)
{
    TestReader *reader = openReader(shelvedBook());
    // Both flags are needed for a silent refresh: the copy came from the cache and it has expired.
    // It is still shown at once, and the refresh comes afterwards.
    catalog.reply(catalogue(3), fnd::Dict{{QStringLiteral("fromCache"), true},
                                          {QStringLiteral("expireCache"), true}});
    ASSERT_EQ(reader->arrCatalog().array().size(), 3);
    ASSERT_EQ(reader->container->records.size(), 1u);

    // 0.9 seconds must send nothing, and the next 0.1 completes the second. Together the two steps
    // pin the delay from both sides.
    advance(0.9);
    EXPECT_EQ(catalog.sent.size(), 1u);
    advance(0.1);
    ASSERT_EQ(catalog.sent.size(), 2u);
    // The refresh uses policy 1, where the first load used 2. Any cached copy would do for that
    // one, and here it would just return the expired list again.
    EXPECT_EQ(catalog.sent[1].policy, 1);
    EXPECT_TRUE(catalog.sent[1].onMain);
    EXPECT_EQ(reader->loadCatalogTip(), nullptr);

    // A refreshed catalogue that is shorter is ignored; a longer one replaces it.
    catalog.reply(catalogue(2));
    // Two chapters are fewer than the three held, so the reply is dropped and the container is not
    // cleared a second time.
    EXPECT_EQ(reader->arrCatalog().array().size(), 3);
    EXPECT_EQ(reader->container->calls.count(QStringLiteral("clear")), 1);
    catalog.reply(catalogue(5));
    EXPECT_EQ(reader->arrCatalog().array().size(), 5);
    EXPECT_EQ(reader->container->calls.count(QStringLiteral("clear")), 2);
    // Neither refresh reopens a position.
    EXPECT_EQ(reader->container->records.size(), 1u);
}

TEST_F(ReaderTest, FreshOrUnexpiredCataloguesAreNotRefreshed)
{
    // Each case lacks at least one of the two conditions: neither flag, cached but not expired,
    // and expired but not from the cache.
    const std::vector<fnd::Dict> cases{
        fnd::Dict{},
        fnd::Dict{{QStringLiteral("fromCache"), true}},
        fnd::Dict{{QStringLiteral("expireCache"), true}},
    };
    for (const fnd::Dict &extra : cases) {
        TestReader *reader = openReader(shelvedBook());
        // The fake keeps its sent queries across the cases, so the count is taken after opening
        // and compared with itself instead of with 1.
        const size_t sent = catalog.sent.size();
        catalog.reply(catalogue(3), extra);
        // Two seconds is twice the refresh delay, long enough for a wrongly scheduled query to
        // appear.
        advance(2);
        EXPECT_EQ(catalog.sent.size(), sent) << extra.keys().join(QLatin1Char(',')).toStdString();
        pop();
        Q_UNUSED(reader)
    }
}

TEST_F(ReaderTest, FailedLoadShowsTheErrorPanelAndRetryRecovers)
{
    const fnd::Value record =
        fnd::Dict{{QStringLiteral("cpIndex"), 2}, {QStringLiteral("progress"), 0.5f}};
    fnd::Dict book = shelvedBook();
    book.set(QStringLiteral("_lRecord"), record);
    TestReader *reader = openReader(book);
    catalog.reply(fnd::Value(),
                  fnd::Dict{{QStringLiteral("netError"), QStringLiteral("网络连接失败")}});

    ASSERT_NE(reader->errorView(), nullptr);
    EXPECT_EQ(reader->errorView()->titleLb()->text(), QStringLiteral("网络连接失败"));
    EXPECT_EQ(reader->loadCatalogTip(), nullptr);
    // The failure must leave the waiting record alone, because the retry below reopens exactly
    // this position.
    EXPECT_EQ(reader->dicGoAfterLoadCatalog(), record);

    kit::Button *retry = errorButton(reader, ReadErrorView::kRetryTag);
    ASSERT_NE(retry, nullptr);
    driver.tap(retry);
    // The tap's effect may be queued, so the events are run before the panel and the new query are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(reader->errorView(), nullptr);
    ASSERT_EQ(catalog.sent.size(), 2u);
    // The failed load left no catalogue behind, so the retry asks with policy 2 again, like the
    // first load.
    EXPECT_EQ(catalog.sent[1].policy, 2);
    ASSERT_NE(reader->loadCatalogTip(), nullptr);

    catalog.reply(catalogue(4));
    EXPECT_EQ(reader->errorView(), nullptr);
    ASSERT_TRUE(reader->container);
    EXPECT_EQ(reader->container->records.back(), record);

    // A failure without an error text names the catalogue.
    reader->loadCatalog(true, true);
    // Neither a catalogue nor a netError is passed, so the panel has to fall back on its general
    // text. A catalogue is already held at this point, and the panel is shown all the same.
    catalog.reply(fnd::Value());
    ASSERT_NE(reader->errorView(), nullptr);
    EXPECT_EQ(reader->errorView()->titleLb()->text(), QStringLiteral("读取目录失败"));
}

TEST_F(ReaderTest, QueryThatCannotBeSentShowsItsReasonAndASilentFailureShowsNothing)
{
    // The refusal must be set before the reader opens, because opening sends the query. The reason
    // is then shown straight away, without a reply.
    catalog.refusal = QStringLiteral("没有使用中的站点");
    TestReader *reader = openReader(shelvedBook());
    ASSERT_NE(reader->errorView(), nullptr);
    EXPECT_EQ(reader->errorView()->titleLb()->text(), QStringLiteral("没有使用中的站点"));
    EXPECT_EQ(reader->loadCatalogTip(), nullptr);

    catalog.refusal.clear();
    // The earlier panel is removed first; left in place, it would be taken for one raised by the
    // silent load.
    reader->hideErrorView();
    // The first argument decides whether a failure is shown. With false, the failed reply that
    // follows leaves no panel.
    reader->loadCatalog(false, true);
    catalog.reply(fnd::Value());
    EXPECT_EQ(reader->errorView(), nullptr);
}

TEST_F(ReaderTest, RepliesForAnotherSourceOrBookAreIgnored)
{
    TestReader *reader = openReader(shelvedBook());
    // The book uses s1, so a catalogue marked s2 belongs to a source the reader is not showing.
    catalog.reply(catalogue(3),
                  fnd::Dict{{QStringLiteral("querySourceName"), QStringLiteral("s2")}});
    EXPECT_TRUE(reader->arrCatalog().isNil());
    // The tip staying up shows that the reader goes on waiting. An ignored reply must not end the
    // load.
    ASSERT_NE(reader->loadCatalogTip(), nullptr);

    fnd::Dict info{{QStringLiteral("querySourceName"), QStringLiteral("s1")},
                   {QStringLiteral("bookKey"), QStringLiteral("别的书_某人")}};
    // Posting directly passes by the fake query, so both keys can be chosen freely. Here the
    // source matches and the book does not.
    fnd::NotificationCenter::defaultCenter().post(
        QStringLiteral("dNotifyName_QueryCatalogResponse"), catalogue(3), info);
    EXPECT_TRUE(reader->arrCatalog().isNil());

    // The same book's catalogue queried elsewhere is taken.
    info.set(QStringLiteral("bookKey"), reader->bookKey());
    fnd::NotificationCenter::defaultCenter().post(
        QStringLiteral("dNotifyName_QueryCatalogResponse"), catalogue(3), info);
    // A matching source and book are enough. The reply need not belong to a query this reader
    // sent, and it opens the waiting record like any other.
    EXPECT_EQ(reader->arrCatalog().array().size(), 3);
    EXPECT_EQ(reader->container->records.back(), startRecord());
}

TEST_F(ReaderTest, SwitchingSourceDropsTheCatalogueOnlyForAKnownOtherSource)
{
    fnd::Dict book = shelvedBook();
    TestReader *reader = openReader(book);
    catalog.reply(catalogue(3));
    const fnd::Value record =
        fnd::Dict{{QStringLiteral("cpIndex"), 1}, {QStringLiteral("progress"), 0.2f}};

    // s9 is not a known source and s1 is the one in use. Neither may change the book or drop its
    // catalogue, so the record opens at once on the three chapters held.
    for (const QString &name : {QStringLiteral("s9"), QStringLiteral("s1")}) {
        reader->tryOpenRecord(record, name);
        // The name is read through the test's own handle. The reader writes into the same
        // dictionary, so the change in the s2 case below is visible here as well.
        EXPECT_EQ(book.value(QStringLiteral("_useSName")).toString(), QStringLiteral("s1"));
        EXPECT_EQ(reader->arrCatalog().array().size(), 3);
        EXPECT_EQ(reader->container->records.back(), record);
    }
    EXPECT_EQ(catalog.sent.size(), 1u);

    reader->tryOpenRecord(record, QStringLiteral("s2"));
    EXPECT_EQ(book.value(QStringLiteral("_useSName")).toString(), QStringLiteral("s2"));
    // The old catalogue has to go with its source, since its chapters belong to s1. The record
    // then waits for the list of s2.
    EXPECT_TRUE(reader->arrCatalog().isNil());
    ASSERT_EQ(catalog.sent.size(), 2u);
    EXPECT_EQ(catalog.sent[1].policy, 2);
    EXPECT_EQ(reader->dicGoAfterLoadCatalog(), record);
}

TEST_F(ReaderTest, EmptyCatalogueLeavesTheReaderWithoutCatalogueOrErrorPanel)
{
    TestReader *reader = openReader(shelvedBook());
    const fnd::Dict empty{{QStringLiteral("list"), fnd::Array()}};
    // An empty list is a reply but not a usable catalogue. Opening the waiting record finds
    // nothing to open and sends one more query.
    catalog.reply(empty);
    // The waiting record asked once more, then was dropped with the tip.
    EXPECT_EQ(catalog.sent.size(), 2u);
    EXPECT_TRUE(reader->dicGoAfterLoadCatalog().isNil());
    EXPECT_EQ(reader->loadCatalogTip(), nullptr);
    // No record is waiting any more, so the second empty reply sends nothing. Without that stop, a
    // source with an empty list would be queried in an endless loop.
    catalog.reply(empty);
    EXPECT_EQ(catalog.sent.size(), 2u);
    EXPECT_TRUE(reader->arrCatalog().isNil());
    EXPECT_EQ(reader->errorView(), nullptr);
}

TEST_F(ReaderTest, ChapterTitlesAndTutorialMarks)
{
    TestReader *reader = openReader(shelvedBook());
    catalog.reply(catalogue(3));
    EXPECT_EQ(reader->getNonullCpTitle(0), QStringLiteral("第1章"));
    // An index on either side of the range gives an empty title, so callers can ask for a
    // neighbouring chapter without checking the bounds.
    EXPECT_EQ(reader->getNonullCpTitle(-1), QStringLiteral(""));
    EXPECT_EQ(reader->getNonullCpTitle(3), QStringLiteral(""));

    // The reader's own load marked "text"; other kinds are marked once each.
    EXPECT_FALSE(reader->showTutorialView(true));
    reader->setSourceType(QStringLiteral("comic"));
    // With true, the first call for a kind answers true and marks it, and the next answers false.
    // With false, the answer is true again although the kind is already marked.
    EXPECT_TRUE(reader->showTutorialView(true));
    EXPECT_FALSE(reader->showTutorialView(true));
    EXPECT_TRUE(reader->showTutorialView(false));
}

// Every reader waits for its catalogue the same way. Under a screen over it (the login page),
// the catalogue that comes opens the place and a failure shows the error panel, seen once
// back on the reader; a reader that left the stack (one kept alive by its owner) drops the
// place and the tip: nothing opens, no panel shows.
TEST_F(ReaderTest, OnlyLeavingTheStackDropsThePlaceWaitingForTheCatalogue)
{
    // The source needs a login address, or openLoginUrl would push nothing and the reader would
    // stay on top.
    sources.set(QStringLiteral("s1"),
                fnd::Dict{{QStringLiteral("loginUrl"), QStringLiteral("http://127.0.0.1/login")}});
    const fnd::Value record =
        fnd::Dict{{QStringLiteral("cpIndex"), 1}, {QStringLiteral("progress"), 0.5f}};
    // The owner keeps a reader alive after it leaves the stack, which is what lets a late reply
    // still reach it.
    QObject owner;
    for (const bool leaves : {false, true})
        for (const bool arrives : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(leaves ? "left the stack" : "under the login page",
                                  arrives ? "arrives" : "fails")
                             .toStdString());
            // The queries of the previous combination are dropped, so the reply below goes to the
            // one sent by this reader.
            catalog.sent.clear();
            QPointer<TestReader> reader = TestReader::create();
            reader->setParent(&owner);
            reader->setDicFatBook(shelvedBook());
            reader->setSourceType(QStringLiteral("text"));
            push(reader);
            reader->tryOpenRecord(record, QString());
            reader->openLoginUrl();
            driver.waitForAnimations();
            ASSERT_NE(nav->topViewController(), reader);
            if (leaves) {
                // Going back to the root removes the login page and the reader together, so the
                // reader leaves the stack without having been on top.
                nav->popToRootViewController(false);
                driver.waitForAnimations();
            }
            if (arrives)
                catalog.reply(catalogue(3));
            else
                catalog.reply(fnd::Value(), fnd::Dict{{QStringLiteral("netError"),
                                                       QStringLiteral("网络连接失败")}});
            // Under the login page, the results are checked after returning to the reader, as the
            // user would see them.
            if (!leaves) pop();
            EXPECT_EQ(reader->loadCatalogTip(), nullptr);
            // The container may not have been made at all, which counts as not opened.
            const bool opened = reader->container && !reader->container->records.empty();
            EXPECT_EQ(opened, arrives && !leaves);
            if (opened) {
                EXPECT_EQ(reader->container->records.back(), record);
            }
            EXPECT_EQ(reader->errorView() != nullptr, !arrives && !leaves);
            nav->popToRootViewController(false);
            driver.waitForAnimations();
            // The owner would keep this reader until the end of the test, still listening for
            // catalogue replies meant for the next one. The guarded pointer makes the deletion
            // harmless if the reader is already gone.
            delete reader.data();
        }
}

TEST_F(ReaderTest, LoginPageOpensThroughTheRouterAndIsReused)
{
    TestReader *reader = openReader(shelvedBook());
    // The address comes in its JSON form here, with headers beside it. Only the inner url may end
    // up in the page's url property.
    sources = fnd::Dict{
        {QStringLiteral("s1"), fnd::Dict{{QStringLiteral("loginUrl"),
                                          QStringLiteral("{\"url\":\"http://127.0.0.1/login\","
                                                         "\"httpHeaders\":{\"X\":\"1\"}}")}}}};
    reader->openLoginUrl();
    kit::ViewController *web = nav->topViewController();
    ASSERT_NE(web, reader);
    EXPECT_EQ(web->title(), QStringLiteral("站点登录"));
    EXPECT_EQ(kit::Registry::value(web, QStringLiteral("url")).toString(),
              QStringLiteral("http://127.0.0.1/login"));
    // The login page sees and receives the book's source's cookies.
    EXPECT_EQ(kit::Registry::value(web, QStringLiteral("cookiePartition")).toString(),
              QStringLiteral("s1"));
    pop();

    reader->openLoginUrl();
    // The same controller object is pushed again, not a new one with equal content. On reuse the
    // address shows up in its loaded property.
    EXPECT_EQ(nav->topViewController(), web);
    EXPECT_EQ(kit::Registry::value(web, QStringLiteral("loaded")).toString(),
              QStringLiteral("http://127.0.0.1/login"));
    pop();

    // No "url" in the JSON form, or no address at all: nothing is pushed.
    for (const QString &login :
         {QStringLiteral("{\"httpHeaders\":{}}"), QStringLiteral("not a url"), QString()}) {
        // The three values cover JSON without an address, text that is no address, and a null
        // string.
        sources = fnd::Dict{{QStringLiteral("s1"), fnd::Dict{{QStringLiteral("loginUrl"), login}}}};
        reader->openLoginUrl();
        EXPECT_EQ(nav->topViewController(), reader) << login.toStdString();
    }
}

TEST_F(ReaderTest, MoreMenuShowsTheConfiguredItemsAndNothingWithoutThem)
{
    TestReader *reader = openReader(shelvedBook(), QStringLiteral("audio"));
    // An audio reader without a catalogue has no items to offer, and then no empty panel may
    // appear.
    reader->onMoreBtnEvent(reader->view());
    EXPECT_EQ(kit::PopoverMenu::current(), nullptr);

    catalog.reply(catalogue(3));
    reader->setSourceType(QStringLiteral("text"));
    auto *more = new kit::Button(kit::Button::Custom, reader->view());
    more->setFrame(QRectF(330, 50, 44, 44));
    more->setTitle(QStringLiteral("更多"));
    more->setTitleColor(Qt::black);
    reader->onMoreBtnEvent(more);
    kit::View *menu = kit::PopoverMenu::current();
    ASSERT_NE(menu, nullptr);
    // Two items of 44 each plus 8 give a height of 96. The panel starts where the button ends: 50
    // + 44 = 94.
    EXPECT_EQ(menu->frame().height(), 2 * 44 + 8);
    EXPECT_EQ(menu->frame().top(), 94); // under the button
    driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/reader_more_menu.png"));

    // A tap outside the panel closes it.
    driver.tapAt(QPointF(20, 800));
    // Closing may finish in a queued event, so the events are run before the menu is expected to
    // be gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(kit::PopoverMenu::current(), nullptr);
}

TEST_F(ReaderTest, SideScreensGetTheShelfBookItself)
{
    fnd::Dict book = shelvedBook();
    TestReader *reader = openReader(book);
    catalog.reply(catalogue(3));
    // Puts the container on chapter index 2, which the feedback text further down reports as
    // chapter:2.
    reader->container->show(2, 0, 5);
    const struct
    {
        std::function<void()> open;
        const char *property;
    } cases[] = {
        {[reader] { reader->openSourceCon(); }, "dicFatBook"},
        {[reader] { reader->openDetailCon(); }, "dicBook"},
        {[reader] { reader->openShequCon(); }, "dicBook"},
    };
    for (const auto &c : cases) {
        c.open();
        driver.waitForAnimations();
        auto *screen = dynamic_cast<FakeScreen *>(nav->topViewController());
        ASSERT_NE(screen, nullptr) << c.property;
        // The comparison is by identity, not by equal content. A change made on a side screen must
        // reach the same dictionary the shelf and the reader hold.
        EXPECT_TRUE(kit::Registry::value(screen, QString::fromLatin1(c.property)).dict().same(book))
            << c.property;
        pop();
    }

    reader->openFeedBackCon();
    driver.waitForAnimations();
    auto *feedback = dynamic_cast<FakeScreen *>(nav->topViewController());
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->message, QStringLiteral("name:长夜_远山\nsource:s1\nchapter:2"));
    pop();

    // The catalogue screen from the bottom bar's first button.
    kit::Button catalogueButton;
    // The bottom bar's handler tells its buttons apart by tag, so a bare button with tag 1 is
    // enough to stand for the first one.
    catalogueButton.setTag(1);
    reader->onToolBarEvent(&catalogueButton);
    driver.waitForAnimations();
    auto *catalogueScreen = dynamic_cast<FakeScreen *>(nav->topViewController());
    ASSERT_NE(catalogueScreen, nullptr);
    EXPECT_TRUE(catalogueScreen->showBookMark);
    EXPECT_EQ(catalogueScreen->arrSource.array().size(), 3);
}

TEST_F(ReaderTest, SitePageOpensOutsideUnlessTheSourceHasAPassword)
{
    QList<QUrl> opened;
    // The replacement opener records the address, so no real browser starts. It refers to a local
    // list and is installed on the shared application, which is why it is removed at the end.
    kit::Application::shared().setURLOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    TestReader *reader = openReader(shelvedBook());
    // The address to open is the one the catalogue reply came from, so before a reply there is
    // nothing to open.
    reader->openOriginUrl(); // no catalogue reply yet: nothing
    EXPECT_TRUE(opened.isEmpty());
    catalog.reply(catalogue(3));
    reader->openOriginUrl();
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("http://127.0.0.1/book/1"))}));

    // Inside the app, with the source's cookies.
    sources = fnd::Dict{
        {QStringLiteral("s1"), fnd::Dict{{QStringLiteral("password"), QStringLiteral("pw")}}}};
    reader->openOriginUrl();
    // The count stays at 1: with a password set, the address goes to a page inside the app and the
    // outside opener is not called again.
    EXPECT_EQ(opened.size(), 1);
    kit::ViewController *web = nav->topViewController();
    ASSERT_NE(web, reader);
    EXPECT_EQ(kit::Registry::value(web, QStringLiteral("url")).toString(),
              QStringLiteral("http://127.0.0.1/book/1"));
    EXPECT_EQ(kit::Registry::value(web, QStringLiteral("cookiePartition")).toString(),
              QStringLiteral("s1"));
    kit::Application::shared().setURLOpener({});
}
