// The keyword search over three sites: one row per book key, sends paced on the clock, a
// new word stopping the old one, the trimmed word, the shelf's own records, the detail and
// the way back.

#include "search_fixture.h"

#include "discovery/search/SearchBookCell.h"
#include "platform/kit/controls/text_input.h"
#include "ui/widgets/EmptyStateView.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

TEST_F(SearchScreenTest, WordOverThreeSitesGivesOneRowPerBookPacedOnTheClock)
{
    // A shelved book stands as the shelf's own record.
    Dict shelved{{"bookName", u"剑道独尊"_qs}, {"author", u"张三"_qs}};
    books.addSuccessSource(u"beta"_qs, Dict{{"bookId", "9"}, {"detailUrl", "/old"}}, shelved);
    ASSERT_TRUE(shelf->addBook(shelved));

    BookSearchController *screen = open();
    // The field has focus at once: typing and Enter search.
    EXPECT_TRUE(screen->searchBar()->textField()->isFirstResponder());
    driver.typeText(u"剑来"_qs);
    driver.pressReturn();
    EXPECT_EQ(screen->searchBar()->text(), u"剑来"_qs);

    // Sites asked in the search list's order, the next one only 0.3 s after the last send.
    std::map<QString, BookSite *> sites{
        {u"alpha"_qs, &alpha}, {u"beta"_qs, &beta}, {u"gamma"_qs, &gamma}};
    const QStringList order = store->getSortedSourceNames();
    clock.advance(0.5); // the footer's delay
    for (qsizetype i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i].toStdString());
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return sites[order[i]]->requests().size() == 1; }));
        if (i + 1 < order.size()) {
            clock.advance(BookSearchController::kSendPause - 0.01);
            testsupport::drainEvents();
            EXPECT_EQ(sites[order[i + 1]]->requests().size(), 0u);
            clock.advance(0.01);
        }
    }
    ASSERT_TRUE(finish(screen));

    QStringList names = rowNames(screen);
    names.sort();
    EXPECT_EQ(names, (QStringList{u"剑来"_qs, u"剑来外传"_qs, u"剑道独尊"_qs, u"雪中剑客"_qs}));
    const Dict jianlai = screen->dicAllBookList().value(u"剑来_烽火戏诸侯"_qs).dict();
    QStringList sources = jianlai.value(u"_sourceIL"_qs).dict().keys();
    sources.sort();
    EXPECT_EQ(sources, (QStringList{u"alpha"_qs, u"beta"_qs, u"gamma"_qs}));
    EXPECT_TRUE(screen->dicAllBookList().value(u"剑道独尊_张三"_qs).dict().same(shelved));
    EXPECT_EQ(shelved.value(u"_sourceIL"_qs)["beta"]["detailUrl"], Value(u"/api/book/2.json"_qs));

    EXPECT_EQ(alpha.words(), QStringList{u"剑来"_qs});

    // The history shows the word first.
    screen->searchBar()->textField()->becomeFirstResponder();
    ASSERT_TRUE(screen->arrHistory().isArray());
    EXPECT_EQ(screen->arrHistory().array().at(0)["lcrecordkey_key"], Value(u"剑来"_qs));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0); // the panels stand in for the rows
}

// A search whose sites are down does not pass for one that found nothing: the list names the
// sites that failed with their reason, and says so when every site failed, until the next
// search; its retry asks again. A search that found nothing says so for its word.
TEST_F(SearchScreenTest, FailedSitesStayNamedOnTheListUntilTheNextSearch)
{
    struct Case
    {
        QString word;
        std::vector<BookSite *> failing;
        QString title; // of the note on the list; empty: none
    };
    const Case cases[] = {
        {u"无人之境"_qs, {}, u"没有找到“无人之境”相关的书"_qs},
        {u"长河"_qs, {}, QString()},
        {u"无人之境"_qs, {&alpha}, u"没有找到相关书籍，1个站点搜索失败"_qs},
        {u"剑来"_qs, {&alpha}, u"1个站点搜索失败"_qs},
        {u"星辰"_qs, {&alpha, &beta, &gamma}, u"搜索失败"_qs},
    };
    BookSearchController *screen = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const auto failing = [&](BookSite *site) {
            return std::find(c.failing.begin(), c.failing.end(), site) != c.failing.end();
        };
        for (BookSite *site : {&alpha, &beta, &gamma})
            site->failWith(failing(site) ? 500 : 0);
        screen->searchBar()->setText(c.word);
        screen->searchWord(c.word);
        ASSERT_TRUE(finish(screen));
        run(3); // longer than any notice stays
        ui::EmptyStateView *failure = screen->endNote();
        if (c.title.isEmpty()) {
            EXPECT_EQ(failure, nullptr);
            continue;
        }
        ASSERT_NE(failure, nullptr);
        EXPECT_FALSE(failure->isHidden());
        EXPECT_EQ(screen->tableView()->tableFooterView(), failure);
        EXPECT_EQ(failure->title(), c.title);
        for (BookSite *site : {&alpha, &beta, &gamma}) {
            EXPECT_EQ(failure->hint().contains(site->name() + u"："_qs), failing(site))
                << failure->hint().toStdString();
        }
        EXPECT_EQ(failure->hint().contains(u"500"_qs), !c.failing.empty())
            << failure->hint().toStdString();
        EXPECT_EQ(failure->buttons().size(), c.failing.empty() ? 0u : 1u);
        // Alone on the list, no footer under it says there is more, or nothing more.
        kit::RefreshAutoFooter *footer = screen->tableView()->refreshFooter();
        if (screen->arrBaseData().array().isEmpty()) {
            EXPECT_TRUE(!footer || footer->isHidden());
        }
    }

    // The retry asks every site for the word again; once they answer, the failure goes.
    for (BookSite *site : {&alpha, &beta, &gamma})
        site->failWith(0);
    ASSERT_NE(screen->endNote(), nullptr);
    ASSERT_EQ(screen->endNote()->buttons().size(), 1u);
    driver.tap(screen->endNote()->buttons().front());
    ASSERT_TRUE(finish(screen));
    EXPECT_EQ(screen->endNote(), nullptr);
    EXPECT_TRUE(rowNames(screen).contains(u"星辰之主"_qs))
        << rowNames(screen).join(u' ').toStdString();
}

// A source whose search has no usable address (no "host" for a relative request) asks
// nothing; the list names it with why instead of saying nothing was found.
TEST_F(SearchScreenTest, ASourceWithoutAUsableAddressIsNamedWithWhy)
{
    store->dicModelList()
        .value(beta.name())
        .dict()
        .value(u"searchBook"_qs)
        .dict()
        .remove(u"host"_qs);
    BookSearchController *screen = open();
    screen->searchBar()->setText(u"无人之境"_qs);
    screen->searchWord(u"无人之境"_qs);
    ASSERT_TRUE(finish(screen));
    run(3);
    ui::EmptyStateView *note = screen->endNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->title(), u"没有找到相关书籍，1个站点搜索失败"_qs);
    EXPECT_TRUE(note->hint().startsWith(beta.name() + u"：找不到URL"_qs))
        << note->hint().toStdString();
    EXPECT_TRUE(note->hint().contains(u"/api/search.json"_qs)) << note->hint().toStdString();
    EXPECT_EQ(beta.requests().size(), 0u);
}

TEST_F(SearchScreenTest, TrailingSpaceFindsTheSameBooks)
{
    // The result filter 1 keeps books whose name or author contains the word.
    services.settings->setObject(1, u"search_filterResultT"_qs);
    BookSearchController *screen = open();
    for (const QString &word : {u"剑来"_qs, u"剑来 "_qs}) {
        SCOPED_TRACE(word.toStdString());
        screen->searchBar()->setText(word);
        ASSERT_TRUE(screen->searchWord(word));
        ASSERT_TRUE(finish(screen));
        EXPECT_EQ(rowNames(screen), (QStringList{u"剑来"_qs, u"剑来外传"_qs}));
        EXPECT_EQ(screen->searchBar()->text(), u"剑来"_qs);
    }
    // Sources were sent the word as it shows (the second time possibly from the reply cache).
    const QStringList sent = beta.words();
    ASSERT_FALSE(sent.isEmpty());
    for (const QString &w : sent)
        EXPECT_EQ(w, u"剑来"_qs);
}

TEST_F(SearchScreenTest, NewWordStopsTheOldSendsAndDropsTheirLateReplies)
{
    BookSearchController *screen = open();
    BookSite &first = firstSite();
    first.hold(u"剑来"_qs);
    screen->searchBar()->setText(u"剑来"_qs);
    ASSERT_TRUE(screen->searchWord(u"剑来"_qs));
    clock.advance(0.5); // the first send goes to the first site, which holds its reply
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.waitingForRelease(); }));

    screen->searchBar()->setText(u"长河"_qs);
    ASSERT_TRUE(screen->searchWord(u"长河"_qs));
    first.release();
    ASSERT_TRUE(finish(screen));

    // The other sites never heard the old word; the held late reply added nothing.
    for (BookSite *site : {&alpha, &beta, &gamma}) {
        if (site != &first) {
            EXPECT_EQ(site->words(), QStringList{u"长河"_qs});
        }
    }
    EXPECT_EQ(first.words(), (QStringList{u"剑来"_qs, u"长河"_qs}));
    EXPECT_EQ(rowNames(screen), QStringList{u"长河落日"_qs});
}

TEST_F(SearchScreenTest, PassThatHandsBackEveryPageEndsTheFooter)
{
    BookSearchController *screen = open();
    screen->searchBar()->setText(u"剑来"_qs);
    ASSERT_TRUE(screen->searchWord(u"剑来"_qs));
    // The user taps into the bar before the pass starts: every page is handed back.
    run(0.2);
    screen->searchBar()->textField()->becomeFirstResponder();
    ASSERT_TRUE(screen->tableHeaderViewVisible());
    run(1.0);
    EXPECT_EQ(alpha.requests().size(), 0u);
    kit::RefreshAutoFooter *footer = screen->tableView()->refreshFooter();
    ASSERT_NE(footer, nullptr);
    EXPECT_FALSE(footer->isRefreshing());
    EXPECT_FALSE(screen->inSearchView()->isAnimating());
    for (const Value &item : screen->arrSearchItems()) {
        EXPECT_EQ(item["pageIndex"].toInt(), 0);
        EXPECT_FALSE(item["inSearch"].toBool());
    }
    // Enter asks them again.
    driver.pressReturn();
    ASSERT_TRUE(finish(screen));
    EXPECT_EQ(rowNames(screen).size(), 4);
}

TEST_F(SearchScreenTest, OpeningAResultAndComingBackKeepsRowsAndScroll)
{
    BookSearchController *screen = open();
    screen->searchBar()->setText(u"剑来"_qs);
    ASSERT_TRUE(screen->searchWord(u"剑来"_qs));
    ASSERT_TRUE(finish(screen));
    ASSERT_EQ(rowNames(screen).size(), 4) << rowNames(screen).join(u',').toStdString();
    kit::TableView *table = screen->tableView();
    table->setContentOffset(QPointF(0, 60), false);
    const QPointF offset = table->contentOffset();

    screen->tableViewDidSelectRowAtIndexPath(table, kit::IndexPath{0, 1});
    driver.waitForAnimations();
    auto *detail = dynamic_cast<FakeBookDetail *>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->dicBook().same(screen->arrBaseData().array().at(1).dict()));

    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(rowNames(screen).size(), 4);
    EXPECT_EQ(table->contentOffset(), offset);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
}

TEST_F(SearchScreenTest, SearchLinkOpensAPooledScreenThatSearchesItsWord)
{
    ASSERT_TRUE(actions.openSearchBookLink(u"locallinkSearchBook://%E5%89%91%E6%9D%A5"_qs));
    driver.waitForAnimations();
    auto *screen = dynamic_cast<BookSearchController *>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(BookSearchController::reusePool().contains(screen));
    EXPECT_EQ(screen->searchBar()->text(), u"剑来"_qs);
    ASSERT_TRUE(finish(screen));
    EXPECT_EQ(rowNames(screen).size(), 4);

    // Off screen again, the same object serves the next opening, reset.
    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(BookSearchController::create(), screen);
    EXPECT_TRUE(screen->arrBaseData().array().isEmpty());
    EXPECT_TRUE(screen->searchBar()->text().isEmpty());
}

TEST_F(SearchScreenTest, ResultFiltersTakeEffectOnReturn)
{
    struct Case
    {
        qint64 filter;
        QString word;
        QStringList rows;
    };
    const std::vector<Case> cases{
        {0, u"剑来"_qs, {u"剑来"_qs, u"剑来外传"_qs, u"剑道独尊"_qs, u"雪中剑客"_qs}},
        {1, u"剑来"_qs, {u"剑来"_qs, u"剑来外传"_qs}},
        {2, u"剑来"_qs, {u"剑来"_qs}},
        {2, u"烽火戏诸侯"_qs, {u"剑来"_qs}}, // the author's books pass whole
        {2, u"剑"_qs, {}},                   // found, but every book filtered out
    };
    BookSearchController *screen = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.filter).arg(c.word).toStdString());
        services.settings->setObject(c.filter, u"search_filterResultT"_qs);
        nav->pushViewController(new kit::ViewController, false); // to the filter screen and back
        driver.waitForAnimations();
        nav->popViewController(false);
        driver.waitForAnimations();
        screen->searchBar()->setText(c.word);
        ASSERT_TRUE(screen->searchWord(c.word));
        ASSERT_TRUE(finish(screen));
        QStringList rows = rowNames(screen);
        rows.sort();
        QStringList expected = c.rows;
        expected.sort();
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(screen->nFilterResultType(), c.filter);
        // Nothing left to show: the list says so and points at the filter.
        ui::EmptyStateView *note = screen->endNote();
        EXPECT_EQ(note != nullptr, rows.isEmpty());
        if (note) {
            EXPECT_EQ(note->hint(), u"更改筛选规则试试?"_qs);
        }
    }
}

// A site switched off in the source manager while the search waits below it: the search asks
// it no more (not even from its cached replies) and the rows do not count it, also when the
// book is the shelf's record, which learnt of that site before.
TEST_F(SearchScreenTest, ASiteSwitchedOffIsNeitherAskedNorCounted)
{
    for (const bool shelved : {false, true}) {
        SCOPED_TRACE(shelved ? "shelved" : "found");
        store->setModel(u"beta"_qs, beta.source(20));
        Dict onShelf{{"bookName", u"剑来"_qs}, {"author", u"烽火戏诸侯"_qs}};
        if (shelved) {
            books.addSuccessSource(u"beta"_qs, Dict{{"bookId", "1"}, {"detailUrl", "/b"}}, onShelf);
            ASSERT_TRUE(shelf->addBook(onShelf));
        }
        BookSearchController *screen = open();
        auto sitesOnRow = [&] {
            const qsizetype row = rowNames(screen).indexOf(u"剑来"_qs);
            if (row < 0) return QString();
            auto *cell = dynamic_cast<SearchBookCell *>(
                screen->tableView()->cellForRowAtIndexPath({0, int(row)}));
            return cell ? cell->sourcesLabel()->text() : QString();
        };
        driver.typeText(u"剑来"_qs);
        driver.pressReturn();
        ASSERT_TRUE(finish(screen));
        EXPECT_EQ(sitesOnRow(), u"3个站点"_qs);

        // To the source manager, where beta is switched off, and back.
        nav->pushViewController(new kit::ViewController, false);
        driver.waitForAnimations();
        Dict off = store->modelByName(u"beta"_qs).dict().deepCopy();
        off.set(u"enable"_qs, 0);
        store->setModel(u"beta"_qs, off);
        nav->popViewController(false);
        driver.waitForAnimations();
        ASSERT_TRUE(finish(screen));
        // The same word again, by hand.
        driver.tap(screen->searchBar()->textField());
        driver.pressReturn();
        ASSERT_TRUE(finish(screen));

        EXPECT_FALSE(screen->dicSearchItems().contains(u"beta"_qs));
        EXPECT_EQ(sitesOnRow(), u"2个站点"_qs);
        const Dict row = screen->dicAllBookList().value(u"剑来_烽火戏诸侯"_qs).dict();
        EXPECT_EQ(row.same(onShelf), shelved);
        if (!shelved) {
            EXPECT_FALSE(row.value(u"_sourceIL"_qs).dict().contains(u"beta"_qs));
        }
        nav->popViewController(false);
        driver.waitForAnimations();
        if (shelved) shelf->removeBook(onShelf, QString());
    }
}
