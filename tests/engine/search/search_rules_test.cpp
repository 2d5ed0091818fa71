// The multi-source search's rules: which sources are asked and in what order, pacing,
// pages, failure counting, the shelved record, the no-source event, and stopped searches.

#include "search_fixture.h"

#include "platform/net/reachability.h"

#include <condition_variable>
#include <mutex>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// A loopback site whose search pages a test programs: "/<source>/search?kw=..&page=N"
// answers the N-th page programmed for that key word, or an empty list.
class ProgrammedSite
{
public:
    ProgrammedSite()
    {
        // Each connection carries one request, so no idle keep-alive connection is left holding a
        // server thread when the site is stopped.
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get(
            R"(/(\w+)/search)", [this](const httplib::Request &req, httplib::Response &res) {
                // The handler runs on server threads while the test thread programs and reads the
                // site, so the shared state is used only under this lock. The wait gives the lock
                // up, which lets several requests be held at once and lets open() get in to
                // release them.
                std::unique_lock lock(m_mutex);
                ++m_waiting;
                m_cv.notify_all();
                m_cv.wait(lock, [this] { return m_open; });
                --m_waiting;
                const QString keyWord = QString::fromStdString(req.get_param_value("kw"));
                const int page = std::stoi(req.get_param_value("page"));
                m_offsets.append(QString::fromStdString(req.get_param_value("offset")));
                const Array pages = m_pages.value(keyWord).array();
                // Pages count from 1, so page=1 answers entry 0. With two pages programmed, page=3
                // gets an empty list and not an error, which a search sees as a page without the
                // book.
                const Value items = page <= pages.size() ? pages.at(page - 1) : Value(Array());
                res.set_content(fnd::json::write(Dict{{"books", items}}).toStdString(),
                                "application/json");
            });
        EXPECT_TRUE(m_server.start());
    }
    // The server's threads end before the state its handlers use goes.
    ~ProgrammedSite()
    {
        // A request still held would keep its handler from returning, so the gate opens before the
        // server is stopped.
        open();
        m_server.stop();
    }

    // A source searching this site; moreKeys "pageSize" 2.
    Dict source(const QString &name, qint64 weight = 5,
                const QString &type = QStringLiteral("text")) const
    {
        Dict model = QueryTest::source(
            name, type,
            Dict{{"searchBook",
                  Dict{{"parserID", "DOM"},
                       {"requestInfo",
                        "/" + name + "/search?kw=%@keyWord&page=%@pageIndex&offset=%@offset"},
                       {"responseFormatType", "json"},
                       {"list", "books"},
                       {"bookName", "name"},
                       {"author", "author"},
                       {"detailUrl", "url"},
                       {"moreKeys", Dict{{"pageSize", 2}}}}},
                 {"chapterList", Dict()}});
        model.set("weight", weight);
        // The nested dictionary is shared with the model, so this reaches the model itself. The
        // address is known only because the constructor has already started the server.
        model.value("searchBook").dict().set("host", m_server.baseUrl());
        return model;
    }

    // Pages of items for a key word.
    void program(const QString &keyWord, const Array &pages)
    {
        std::lock_guard lock(m_mutex);
        m_pages.set(keyWord, pages);
    }
    // Holds requests until released.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Counts the requests blocked at this moment, not those ever received, so it is useful only
    // after close(). It gives up with false after ten seconds.
    bool waitForHeld(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting >= n; });
    }
    // The "offset" of every request, in order.
    QStringList offsets()
    {
        std::lock_guard lock(m_mutex);
        return m_offsets;
    }
    int hits(const QString &sourceName) const
    {
        // The path carries no page number, so all pages asked of a source add to one count.
        return m_server.hits(("/" + sourceName + "/search").toStdString());
    }

private:
    // Members are destroyed in reverse order, so this one would outlast the mutex and the pages
    // its handler uses. That is why the destructor stops it explicitly.
    testsupport::LoopbackServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = true;
    int m_waiting = 0;
    Dict m_pages;
    QStringList m_offsets;
};

Dict item(const QString &name, const QString &author)
{
    return Dict{{"name", name}, {"author", author}, {"url", "/b/" + name}};
}

class SearchRulesTest : public SearchTest
{
protected:
    // Runs the clock until the search of the book has ended.
    void finish(const QString &bookKey)
    {
        // Pauses between sends run on the manual clock, so each poll moves it by 0.05; a pause of
        // 0.15 takes about three polls. The key, "<bookName>_<author>", leaves dicSearchingBook
        // when the search is over.
        testsupport::waitUntil([&] {
            clock.advance(0.05);
            return !search.dicSearchingBook().contains(bookKey);
        });
        testsupport::drainEvents();
    }

    ProgrammedSite site;
};

} // namespace

TEST(SearchPacing, PausesAfterEachSend)
{
    // The values sit on both sides of each step. Without the flag the pause grows from 0.15 at 29
    // to 1.6 at 30; with it the step comes at 10 and the longer pause is 0.6.
    EXPECT_DOUBLE_EQ(BookSourceManager::pauseAfterSend(0, false), 0.15);
    EXPECT_DOUBLE_EQ(BookSourceManager::pauseAfterSend(29, false), 0.15);
    EXPECT_DOUBLE_EQ(BookSourceManager::pauseAfterSend(30, false), 1.6);
    EXPECT_DOUBLE_EQ(BookSourceManager::pauseAfterSend(9, true), 0.15);
    EXPECT_DOUBLE_EQ(BookSourceManager::pauseAfterSend(10, true), 0.6);
}

TEST(SearchPages, WhenASourcesSearchIsOver)
{
    struct Case
    {
        Dict page;
        qint64 pageIndex, count;
        bool over;
    };
    // An explicit "more" or "total" decides first: with a count of 5, a total of 5 is used up on
    // page 1 and a total of 9 is not. A "maxPage" of 1 ends the search even though the total of 9
    // would go on. Page 3 is the last in any event, even when "more" is true, and a page that says
    // nothing runs up to that limit.
    const Case cases[] = {
        {Dict{{"more", false}}, 1, 5, true},
        {Dict{{"more", true}}, 2, 5, false},
        {Dict{{"more", true}}, 3, 5, true},
        {Dict{{"total", 5}}, 1, 5, true},
        {Dict{{"total", 9}}, 1, 5, false},
        {Dict{{"total", 9}, {"maxPage", 1}}, 1, 5, true},
        {Dict{{"maxPage", 4}}, 2, 5, false},
        {Dict(), 2, 5, false},
        {Dict(), 3, 5, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BookSourceManager::searchIsOver(c.page, c.pageIndex, c.count), c.over)
            << Value(c.page).description().toStdString() << " page " << c.pageIndex;
}

TEST_F(SearchRulesTest, WhichSourcesAreAskedAndInWhatOrder)
{
    // Weights are chosen so that a wrong rule shows: c and e are the heaviest of all, yet c is
    // disabled and e has no search configuration.
    Dict c = site.source("c", 9);
    c.set("enable", false);
    Dict e = site.source("e", 8);
    e.remove("searchBook");
    addSources(Array{site.source("a", 5), site.source("b", 0), c, site.source("d", 1, "comic"), e,
                     site.source("f", 7), site.source("g", 6), site.source("h", 4)});
    // The record's own marks rule out two more sources: f is noted as not having the book, and g
    // has reached three failures. With two failures h may still be asked.
    Dict book{{"bookName", "书"},
              {"author", "人"},
              {"_sourceILE", Dict{{"f", Dict()}}},
              {"_sourceILF", Dict{{"g", Dict{{"_aCount", 3}}}, {"h", Dict{{"_aCount", 2}}}}}};
    // Asking for "comic" puts d first despite its weight of 1; the others follow by falling
    // weight, a with 5 and then h with 4.
    ASSERT_TRUE(search.startSearch(book, QStringLiteral("comic"), false, true));
    // The same record again: nothing new.
    EXPECT_TRUE(search.startSearch(book, QString(), false, false));
    // The clock moves only after the answer has come, so one answer cannot overtake another and
    // the order checked below is the order of sending.
    for (size_t sent = 1; sent <= 3; ++sent) {
        ASSERT_TRUE(waitForAnswers(sent));
        clock.advance(0.15);
    }
    testsupport::drainEvents();
    EXPECT_EQ(answeredSources(), (QStringList{"d", "a", "h"}));
    // No answer alone would not prove a source was skipped, so the site is checked for requests
    // too.
    for (const char *name : {"b", "c", "e", "f", "g"})
        EXPECT_EQ(site.hits(name), 0) << name;
    EXPECT_EQ(site.hits("a"), 1);
    // Only the weight-0 source is left, and availability does not look at weight.
    EXPECT_TRUE(search.canSearch(book, false));
    EXPECT_FALSE(search.startSearch(book, QString(), false, false));
    // Review searches want sources with reviews.
    EXPECT_FALSE(search.canSearch(Dict{{"bookName", "书"}, {"author", "人"}}, true));
}

TEST_F(SearchRulesTest, PagesOfOneSource)
{
    addSources(Array{site.source("s")});
    struct Case
    {
        const char *what;
        QString bookName;
        Array pages;
        int hits;
        bool found;
    };
    // The page size is 2, so two items make a full page and one item makes the last page. In the
    // first case pages 1 and 2 are full and page 3 is empty, which gives three requests.
    const Case cases[] = {
        {"full pages without the book: three pages, then absent", "甲",
         Array{Array{item("x", "1"), item("y", "2")}, Array{item("z", "3"), item("w", "4")}}, 3,
         false},
        {"a short page says no more: absent at once", "乙", Array{Array{item("x", "1")}}, 1, false},
        {"found on page 2", "丙",
         Array{Array{item("x", "1"), item("y", "2")}, Array{item("丙", "人")}}, 2, true},
    };
    int hitsBefore = 0;
    for (const Case &c : cases) {
        site.program(c.bookName, c.pages);
        // Each case uses a book of its own, because the mark left by one search would keep the
        // source from being asked about that book again.
        Dict book{{"bookName", c.bookName}, {"author", "人"}};
        ASSERT_TRUE(search.startSearch(book, QString(), false, false));
        finish(c.bookName + "_人");
        // The site's count runs on through all cases, so only the difference belongs to this one.
        EXPECT_EQ(site.hits("s") - hitsBefore, c.hits) << c.what;
        hitsBefore = site.hits("s");
        EXPECT_EQ(book.value("_sourceIL")["s"].isDict(), c.found) << c.what;
        EXPECT_EQ(book.value("_sourceILE")["s"].isDict(), !c.found) << c.what;
    }
    // Each page counts only its own items into the next page's offset.
    EXPECT_EQ(site.offsets().mid(0, 3), (QStringList{"0", "2", "4"}));
}

TEST_F(SearchRulesTest, FailuresCountWhileTheNetworkIsUp)
{
    Dict down = site.source("down");
    // Port 1 on the loopback address is expected to have no listener, so the connection itself
    // fails and no site ever answers.
    down.value("searchBook").dict().set("host", "http://127.0.0.1:1");
    addSources(Array{down});
    Dict book{{"bookName", "书"}, {"author", "人"}};
    // The count is kept in the book and carries over from one search to the next. At 1 and 2 the
    // source is still asked, which is what lets the third round start.
    for (qint64 count : {1, 2, 3}) {
        ASSERT_TRUE(search.startSearch(book, QString(), false, false));
        finish(u"书_人"_qs);
        EXPECT_EQ(book.value("_sourceILF")["down"]["_aCount"], Value(count));
        EXPECT_FALSE(answers.back().userInfo.value("netError").toString().isEmpty());
    }
    // Three counted failures: the source is no longer asked about this book.
    EXPECT_FALSE(search.canSearch(book, false));
    EXPECT_FALSE(search.startSearch(book, QString(), false, false));

    Dict offline{{"bookName", "书二"}, {"author", "人"}};
    // Both the services' own reachability object and the shared one are set, so whichever is
    // consulted reports no network.
    services.reachability.setStatus(net::Reachability::Status::NotReachable);
    net::Reachability::shared().setStatus(net::Reachability::Status::NotReachable);
    ASSERT_TRUE(search.startSearch(offline, QString(), false, false));
    finish(u"书二_人"_qs);
    // The shared object outlives this test, so it is put back before the check; otherwise later
    // tests would run as if offline.
    net::Reachability::shared().setStatus(net::Reachability::Status::Unknown);
    // The offline failure is noted with an empty entry. Without "_aCount" it does not bring the
    // source closer to the limit of three.
    EXPECT_EQ(offline.value("_sourceILF"), Value(Dict{{"down", Dict()}}));
}

TEST_F(SearchRulesTest, ShelvedRecordLearnsTheFoundSource)
{
    Dict down = site.source("down", 5);
    down.value("searchBook").dict().set("host", "http://127.0.0.1:1");
    addSources(Array{site.source("s", 6), down});
    site.program(QStringLiteral("书"), Array{Array{item("书", "人")}});
    // This is a separate dictionary from the one searched below; the two have only the name and
    // author in common.
    Dict shelved{{"bookName", "书"}, {"author", "人"}};
    ASSERT_TRUE(shelf->addBook(shelved));
    Dict book{{"bookName", "书"}, {"author", "人"}};
    ASSERT_TRUE(search.startSearch(book, QString(), false, false));
    finish(u"书_人"_qs);
    for (const Dict &record : {book, shelved})
        EXPECT_EQ(record.value("_sourceIL")["s"]["detailUrl"], Value(u"/b/书"_qs));
    // The failure is the searched record's alone.
    EXPECT_TRUE(book.value("_sourceILF")["down"].isDict());
    EXPECT_FALSE(shelved.contains("_sourceILF"));
    EXPECT_TRUE(events.empty());

    // A book found only where no catalogue can be read is reported.
    Dict noChapters = site.source("bare", 4);
    noChapters.remove("chapterList");
    addSources(Array{noChapters});
    site.program(QStringLiteral("孤本"), Array{Array{item("孤本", "人")}});
    // The absence mark for "s" keeps that source out, and "down" cannot answer, so the only find
    // can come from "bare", which has no "chapterList".
    Dict lonely{{"bookName", "孤本"}, {"author", "人"}, {"_sourceILE", Dict{{"s", Dict()}}}};
    ASSERT_TRUE(search.startSearch(lonely, QString(), false, false));
    finish(u"孤本_人"_qs);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, QStringLiteral("noneSource"));
    EXPECT_EQ(events[0].second, (Dict{{"noneSource", u"孤本_人"_qs}}));
}

TEST_F(SearchRulesTest, StoppedSearchSendsNoMore)
{
    addSources(Array{site.source("a", 6), site.source("b", 5)});
    Dict book{{"bookName", "书"}, {"author", "人"}};
    ASSERT_TRUE(search.startSearch(book, QString(), false, false));
    search.stopSearch();
    EXPECT_TRUE(search.dicSearchingBook().isEmpty());
    // One second is far more than the pause of 0.15, so a search still running would have asked b
    // by now.
    clock.advance(1);
    testsupport::waitUntil([&] { return answers.size() == 1; });
    testsupport::drainEvents();
    EXPECT_EQ(site.hits("b"), 0);
    // The answer already on its way is still recorded.
    EXPECT_EQ(answeredSources(), QStringList{"a"});
    EXPECT_TRUE(book.value("_sourceILE")["a"].isDict());
}

TEST_F(SearchRulesTest, StaleAnswerLeavesTheNewSearchAlone)
{
    addSources(Array{site.source("a", 6)});
    // Holding the replies keeps the first search's answer back until the second search of the same
    // book is under way.
    site.close();
    Dict book{{"bookName", "书"}, {"author", "人"}};
    ASSERT_TRUE(search.startSearch(book, QString(), false, false));
    search.stopSearch();
    // A second source arrives; the same book is searched again.
    addSources(Array{site.source("b", 5)});
    ASSERT_TRUE(search.startSearch(book, QString(), false, false));
    // Both held requests are for source a, one from the stopped search and one from the new one.
    // Source b must still wait for its pause.
    ASSERT_TRUE(site.waitForHeld(2));
    site.open();
    ASSERT_TRUE(waitForAnswers(2));
    // Two answers from a have arrived, one of them stale. Had the stale one been taken as progress
    // of the new search, the search could have ended before b was asked.
    EXPECT_TRUE(search.dicSearchingBook().contains(u"书_人"_qs));

    // Once the pause has passed b is asked, and its answer is the one that ends the search.
    clock.advance(0.15);
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_EQ(answers[2].sourceName, QStringLiteral("b"));
    EXPECT_TRUE(search.dicSearchingBook().isEmpty());
}
