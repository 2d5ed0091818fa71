// In-book search: the excerpts cut around each match, the walk over a local book's chapter
// files (formatted by the real engine) in steps of 20 hits, opening a hit, an invalid pattern,
// the time limit, and a web book searched only where its chapters are stored.

#include "engine/records/QueryRecords.h"
#include "readerui/tools/BookTextSearch.h"
#include "readerui/tools/TextReadSearchVC.h"
#include "storage/database/BookDbManager.h"
#include "tools_fixture.h"

#include "platform/foundation/json.h"
#include "platform/kit/controls/link_label.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "support/loopback_server.h"

using namespace Qt::StringLiterals;
using readerui::SearchHit;
using readerui::TextReadSearchVC;

TEST(BookTextSearch, ExcerptsAreCutAroundTheMatch)
{
    const QString twenty5 = QString(25, u'甲');
    struct Case
    {
        const char *name;
        QString text;
        QString pattern;
        QString excerpt;
        QString highlighted;
    };
    const Case cases[] = {
        // Within the first 20 characters: nothing before the match.
        {"near the start", u"开头剑来了"_s + twenty5, u"剑"_s, u"剑来了"_s + QString(18, u'甲'),
         u"剑"_s},
        // Twenty characters either side at most.
        {"mid text", twenty5 + u"剑"_s + twenty5, u"剑"_s,
         QString(20, u'甲') + u"剑"_s + QString(20, u'甲'), u"剑"_s},
        // A line break ends the excerpt on either side.
        {"lines", twenty5 + u"\n本行有剑在此\n后一行"_s, u"剑"_s, u"本行有剑在此"_s, u"剑"_s},
        // Case ignored; "." is any character.
        {"case", twenty5 + u"Sword"_s + twenty5, u"sWORD"_s,
         QString(20, u'甲') + u"Sword"_s + QString(20, u'甲'), u"Sword"_s},
        {"any", u"剑来"_s, u"剑."_s, u"剑来"_s, u"剑来"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SearchHit> hits =
            readerui::findHits(c.text, readerui::searchPattern(c.pattern), 4);
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits.front().excerpt, c.excerpt);
        EXPECT_EQ(
            hits.front().excerpt.mid(hits.front().highlightStart, hits.front().highlightLength),
            c.highlighted);
        EXPECT_EQ(hits.front().cpIndex, 4);
    }
}

TEST(BookTextSearch, ProgressTrimsAndInvalidPatterns)
{
    // The middle of the match as a fraction of the chapter.
    const SearchHit hit = readerui::makeHit(u"0123456789"_s, 4, 2);
    EXPECT_DOUBLE_EQ(hit.progress, 0.5);
    // White space before the match is trimmed and the highlight follows.
    const SearchHit spaced = readerui::makeHit(u"  \u3000剑在"_s, 3, 1);
    EXPECT_EQ(spaced.excerpt, u"剑"_s);
    EXPECT_EQ(spaced.highlightStart, 0);
    // A cut never splits a character outside the basic plane.
    const QString wide = QString::fromUcs4(U"𠀀") + QString(19, u'乙') + u"剑"_s;
    const SearchHit whole = readerui::makeHit(wide, 21, 1);
    EXPECT_TRUE(whole.excerpt.startsWith(QString::fromUcs4(U"𠀀")));
    // Invalid patterns and empty matches find nothing.
    EXPECT_FALSE(readerui::searchPattern(u"剑("_s).isValid());
    EXPECT_TRUE(readerui::findHits(u"剑来"_s, readerui::searchPattern(u"剑("_s), 0).empty());
    EXPECT_TRUE(readerui::findHits(u"剑来"_s, readerui::searchPattern(u"x*"_s), 0).empty());
    // A stop between matches ends the search.
    bool stopped = false;
    int asked = 0;
    const auto hits = readerui::findHits(
        QString(50, u'剑'), readerui::searchPattern(u"剑"_s), 0, [&] { return ++asked > 3; },
        &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(hits.size(), 3u);
}

class SearchTest : public ToolsTest
{
protected:
    TextReadSearchVC *openSearch(const fnd::Dict &book, const QString &text)
    {
        auto *screen = TextReadSearchVC::create();
        kit::Registry::setValue(screen, QStringLiteral("dicFatBook"), book);
        kit::Registry::setValue(screen, QStringLiteral("arrCatalog"), catalog);
        if (!text.isEmpty()) kit::Registry::setValue(screen, QStringLiteral("searchText"), text);
        push(screen);
        return screen;
    }
    static int hitCount(TextReadSearchVC *screen)
    {
        int n = 0;
        for (const fnd::Value &section : screen->arrBaseData().array())
            n += int(section[QStringLiteral("items")].array().size());
        return n;
    }
    // A chapter's text as the engine answers it with the given cache policy ("" on failure).
    QString chapterText(const fnd::Dict &book, int index, CachePolicy policy)
    {
        struct Catch : LPNetWorkDelegate
        {
            void lpNetWorkDelegateQueryFinish(const fnd::Value &r, const fnd::Dict &,
                                              const fnd::Dict &) override
            {
                text = r.isDict() ? r[QStringLiteral("content")].toString() : r.toString();
                done = true;
            }
            QString text;
            bool done = false;
        } target;
        EXPECT_EQ(engine->queryCpFileByBook(book, catalog.at(index), index, fnd::Dict(),
                                            LPNetWorkDelegate::targetValue(&target), int(policy)),
                  QString());
        EXPECT_TRUE(waitFor([&] { return target.done; }));
        return target.text;
    }
    // The list's load steps start half a second after they are asked for.
    void startStep()
    {
        clock.advance(0.5);
        QCoreApplication::processEvents();
    }
    bool stepDone(TextReadSearchVC *screen)
    {
        startStep();
        return waitFor([&] { return !screen->searching(); });
    }
};

// 200 chapters: chapter 3 has 25 hits, every tenth chapter one.
TEST_F(SearchTest, WalksTheChaptersInStepsOfTwentyHits)
{
    std::vector<QString> texts;
    for (int i = 0; i < 200; ++i) {
        QString text = QStringLiteral("第%1章\n").arg(i + 1) + QString(300, u'文') + u'\n';
        if (i == 2)
            for (int k = 0; k < 25; ++k)
                text += u"青锋剑出鞘\n"_s;
        if (i % 10 == 9) text += u"他拔出了剑"_s + QString(30, u'尾');
        texts.push_back(text);
    }
    const fnd::Dict book = localBook(texts);
    TextReadSearchVC *screen = openSearch(book, u" 剑 "_s);
    EXPECT_EQ(screen->title(), u"搜索内容"_s);
    ASSERT_TRUE(stepDone(screen));
    // The step ends after chapter 3, all 25 of its hits kept.
    EXPECT_EQ(hitCount(screen), 25);
    EXPECT_EQ(screen->cpIndex(), 2);
    ASSERT_EQ(screen->arrBaseData().array().size(), 1);
    const fnd::Value first = screen->arrBaseData().at(0);
    EXPECT_EQ(first[QStringLiteral("title")].toString(), u"第3章"_s);
    EXPECT_EQ(first[QStringLiteral("items")].at(0)[QStringLiteral("desc")].toString(),
              u"青锋剑出鞘"_s);

    // The next step: chapters 10, 20, ... 200 bring 20 more hits.
    screen->refreshControl_manualLoadMoreData();
    ASSERT_TRUE(stepDone(screen));
    EXPECT_EQ(hitCount(screen), 45);
    EXPECT_EQ(screen->cpIndex(), 199);
    const fnd::Value last = screen->arrBaseData().array().last();
    EXPECT_EQ(last[QStringLiteral("title")].toString(), u"第200章"_s);
    EXPECT_EQ(last[QStringLiteral("items")].at(0)[QStringLiteral("desc")].toString(),
              u"他拔出了剑"_s + QString(20, u'尾'));
    // Nothing left: a further step ends at once.
    screen->refreshControl_manualLoadMoreData();
    ASSERT_TRUE(stepDone(screen));
    EXPECT_EQ(hitCount(screen), 45);

    // The rows show the excerpts with the match in the highlight colour.
    screen->tableView()->layoutIfNeeded();
    auto *cell = screen->tableView()->cellForRowAtIndexPath(kit::IndexPath{0, 0});
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("search_results.png"))));

    // A click on a hit's excerpt opens the reader at its chapter and place.
    const kit::IndexPath tenth{1, 0};
    screen->tableView()->scrollToRowAtIndexPath(tenth, kit::ScrollPosition::Middle, false);
    screen->tableView()->layoutIfNeeded();
    kit::TableViewCell *hitCell = screen->tableView()->cellForRowAtIndexPath(tenth);
    ASSERT_NE(hitCell, nullptr);
    driver.tap(hitCell->contentView());
    driver.waitForAnimations();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].source, u"localSourceText"_s);
    EXPECT_EQ(opened[0].record[QStringLiteral("cpIndex")].toInt(), 9);
    const double progress = opened[0].record[QStringLiteral("progress")].toDouble();
    EXPECT_GT(progress, 0.8);
    EXPECT_LT(progress, 1.0);

    // A new search starts again from the first chapter; an invalid pattern says so.
    screen->searchBar()->setText(u"剑("_s);
    screen->searchBarSearchButtonClicked();
    EXPECT_EQ(hitCount(screen), 0);
    EXPECT_FALSE(screen->searching());
    ASSERT_NE(hud(), nullptr);
    EXPECT_EQ(hud()->labelText(), u"不是有效的正则表达式"_s);
    pop();
}

TEST_F(SearchTest, ARunawayPatternStopsAtTheTimeLimitAndLeavingStopsTheSearch)
{
    // About 5 MB of text in 300 chapters; the pattern backtracks on every chapter.
    std::vector<QString> texts;
    QString chapter;
    for (int i = 0; i < 8700; ++i)
        chapter += QChar(u"abcdefg"[i % 7]);
    for (int i = 0; i < 300; ++i)
        texts.push_back(chapter);
    const fnd::Dict book = localBook(texts);
    TextReadSearchVC *screen = openSearch(book, QString());
    screen->searchBar()->setText(u"(\\w|\\w\\w)+\\d"_s);
    screen->searchBarSearchButtonClicked();
    startStep();
    EXPECT_TRUE(screen->searching());
    // The step has spent its time.
    clock.advance(TextReadSearchVC::kStepTimeLimit + 1);
    ASSERT_TRUE(waitFor([&] { return !screen->searching(); }));
    EXPECT_LT(screen->cpIndex(), 299);
    ASSERT_NE(hud(), nullptr);
    EXPECT_EQ(hud()->labelText(), u"搜索超时"_s);

    // A search left behind stops: the answers in flight reach nobody.
    screen->searchBar()->setText(u"(\\w|\\w\\w)+\\d"_s);
    screen->searchBarSearchButtonClicked();
    startStep();
    EXPECT_TRUE(screen->searching());
    pop();
    fnd::dispatch::waitForGlobal();
    QCoreApplication::processEvents();
}

// Chapter texts are kept tidied between searches; a search again sees what changed since:
// the book's content filter, the simplified/traditional setting and a rewritten chapter.
TEST_F(SearchTest, ASearchAgainSeesChangedFiltersSettingsAndChapters)
{
    const fnd::Dict book = localBook({u"青锋剑"_s, u"白马"_s, u"青锋剑与青锋剑"_s});
    const QString key = services->app->getBookKey(book).toString();
    const QString folder = services->app->getBookDir(book).toString();
    TextReadSearchVC *screen = openSearch(book, QString());
    auto search = [&](const QString &pattern) {
        screen->searchBar()->setText(pattern);
        screen->searchBarSearchButtonClicked();
        return stepDone(screen) ? hitCount(screen) : -1;
    };
    struct Case
    {
        const char *change;
        std::function<void()> apply;
        QString pattern;
        int hits;
    };
    const Case cases[] = {
        {"as imported", [] {}, u"青锋剑"_s, 3},
        {"a filter replaces the word",
         [&] {
             engine->updateContentFilter(
                 key, fnd::Array{fnd::Dict{{QStringLiteral("lcrecordkey_key"), u"青锋"_s},
                                           {QStringLiteral("lcrecordkey_content"), u"木"_s}}});
         },
         u"木剑"_s, 3},
        {"the filter's old word is gone", [] {}, u"青锋剑"_s, 0},
        {"the filter removed", [&] { engine->updateContentFilter(key, fnd::Value()); }, u"青锋剑"_s,
         3},
        {"traditional characters", [&] { services->defaults->set(QStringLiteral("fanjianZi"), 2); },
         u"劍"_s, 3},
        {"characters as sent", [&] { services->defaults->set(QStringLiteral("fanjianZi"), 0); },
         u"劍"_s, 0},
        {"a chapter rewritten",
         [&] {
             ASSERT_TRUE(
                 fnd::files::writeAtomically(folder + u"/1.txt"_s, u"白马与青锋剑"_s.toUtf8()));
         },
         u"青锋剑"_s, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_EQ(search(c.pattern), c.hits);
    }
    pop();
}

// A web book on a loopback site whose chapter n holds n hits, its source in the store.
class WebSearchTest : public SearchTest
{
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        site.server().set_keep_alive_max_count(1);
        for (int n = 1; n <= 6; ++n) {
            QString text;
            for (int k = 0; k < n; ++k)
                text += QStringLiteral("第%1章的第%2把剑\n").arg(n).arg(k + 1);
            const std::string body =
                fnd::json::write(fnd::Dict{{"data", fnd::Dict{{"text", text}}}}).toStdString();
            site.server().Get(QStringLiteral("/c/%1").arg(n).toStdString(),
                              [body](const httplib::Request &, httplib::Response &res) {
                                  res.set_content(body, "application/json; charset=utf-8");
                              });
        }
        ASSERT_TRUE(site.start());
        const fnd::Dict content{{"validConfig", 1},       {"actionID", "chapterContent"},
                                {"parserID", "DOM"},      {"responseFormatType", "json"},
                                {"host", site.baseUrl()}, {"content", "data/text"}};
        store->addModels(fnd::Dict{{"s1", fnd::Dict{{"sourceName", "s1"},
                                                    {"sourceUrl", site.baseUrl()},
                                                    {"sourceType", "text"},
                                                    {"enable", true},
                                                    {"weight", 5},
                                                    {"chapterContent", content}}}},
                         true, false, false, false, false);
        book = shelvedBook();
        catalog = catalogue(6).value(QStringLiteral("list")).array();
        key = services->app->getBookKey(book).toString();
    }
    // Reads the chapters from the site into the book's reply cache.
    void read(std::initializer_list<int> chapters)
    {
        for (int index : chapters)
            ASSERT_TRUE(chapterText(book, index, CachePolicy::FreshOrFetch).contains(u"剑"_s));
        // The replies are written on the background pool.
        fnd::dispatch::waitForGlobal();
    }
    // Only the chapters given are marked stored (a read marks what it read).
    void markOnly(std::initializer_list<int> chapters)
    {
        services->books->deleteCpCachedTable(key);
        for (int index : chapters)
            services->books->setCpCached(QStringLiteral("第%1章").arg(index + 1), index, key,
                                         u"s1"_s);
    }

    testsupport::LoopbackServer site;
    fnd::Dict book;
    QString key;
};

// Chapters 2 and 4 were read (both replies are in the book's reply cache) but only chapters
// 4 and 6 are marked stored; chapter 6 has no reply kept.
TEST_F(WebSearchTest, AWebBookIsSearchedOnlyWhereItsChaptersAreStored)
{
    read({1, 3});
    // Chapter 2's reply answers from the store alone.
    EXPECT_EQ(chapterText(book, 1, CachePolicy::StoreOnly).count(u'剑'), 2);
    markOnly({3, 5});
    const int fetched = site.totalHits();
    EXPECT_EQ(fetched, 2);

    TextReadSearchVC *screen = openSearch(book, u"剑"_s);
    // Chapter 6 answers with no text and the walk ends.
    ASSERT_TRUE(stepDone(screen));
    EXPECT_EQ(hitCount(screen), 4);
    ASSERT_EQ(screen->arrBaseData().array().size(), 1);
    EXPECT_EQ(screen->arrBaseData().at(0)[QStringLiteral("title")].toString(), u"第4章"_s);
    // The search never fetches.
    EXPECT_EQ(site.totalHits(), fetched);
    pop();
}
