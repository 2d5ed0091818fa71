// Automatic paging: pages merge in order and each stop rule ends the run with its log line;
// a failing page delivers what was gathered; retries are counted over the whole query.

#include "network_fixture.h"
#include "platform/foundation/json.h"

using namespace nettest;

namespace {

// Runs queries that span several pages through the real engine against a loopback site and checks
// where paging ends and what is delivered. Tests that need generated replies register their
// handlers first, then call start(), then send a query whose script puts the page index into the
// path. Results are read from three places: the delivery held by the delegate, the hit counters of
// the server, and the log of the shared LCJSTool, which SetUp switches on.
class Paging : public NetworkTest
{
protected:
    Paging() : NetworkTest(QStringLiteral("paging")) {}
};

// Builds the names expected from a merge in page order, two per page: pageItems("m", 2) gives
// m1-1, m1-2, m2-1, m2-2.
QStringList pageItems(const QString &prefix, int pages)
{
    QStringList out;
    for (int p = 1; p <= pages; ++p)
        out << QStringLiteral("%1%2-1").arg(prefix).arg(p)
            << QStringLiteral("%1%2-2").arg(prefix).arg(p);
    return out;
}

} // namespace

TEST_F(Paging, EachStopRuleEndsTheRunAfterPageThree)
{
    // Every case fetches pages 1 to 3 and delivers their items in page order; the case
    // whose page 4 repeats page 3 fetches page 4 but does not merge it again.
    const struct
    {
        const char *folder;
        const char *prefix;
        // Pages requested, which can be one more than the pages merged: the repeated page 4 has to
        // be fetched before it can be compared with page 3.
        int fetched;
        QString stop;
    } cases[] = {
        {"more_false_on_page3", "m", 3, QStringLiteral("more为false，手动停止")},
        {"total_6_two_per_page", "t", 3, QStringLiteral("超过最大数量(total)")},
        {"max_page_3", "x", 3, QStringLiteral("超过最大页(maxPage)")},
        {"page4_repeats_page3", "r", 4, QStringLiteral("两次lastRespone相同，自动终止")},
    };
    ASSERT_TRUE(start());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        // The log belongs to a singleton shared by all cases, while the checks below expect the
        // lines of one case only, so debug goes off and on to begin with an empty log.
        LCJSTool::sharedInstance().setDebug(false);
        LCJSTool::sharedInstance().setDebug(true);
        // The server lives through the whole loop and its counter keeps growing, so each case is
        // measured as a difference.
        const int before = server.totalHits();
        const Delivery d =
            run(jsonPages(QStringLiteral("/%1/{page}.json").arg(QString::fromLatin1(c.folder))));
        EXPECT_EQ(texts(d.response["list"], "bookName"),
                  pageItems(QString::fromLatin1(c.prefix), 3))
            << d.userInfo["netError"].toString().toStdString()
            << d.userInfo["configError"].toString().toStdString();
        EXPECT_EQ(server.totalHits() - before, c.fetched);
        EXPECT_EQ(d.userInfo["success"], Value(1));
        EXPECT_EQ(d.userInfo["parserParams"]["pageIndex"], Value(c.fetched));
        // The offset counts the items merged before the last fetched page, at two per page: page 3
        // is asked for with 4, page 4 with 6.
        EXPECT_EQ(d.userInfo["parserParams"]["offset"], Value(c.fetched == 4 ? 6 : 4));
        EXPECT_EQ(logLines("autoRequestMore stop"), QStringList{c.stop});
        // One line with an empty value is logged per follow-up page; the first page is not a
        // follow-up, so three fetches give two lines.
        EXPECT_EQ(logLines("autoRequestMore begin"), QStringList(c.fetched - 1, QString()));
    }
}

TEST_F(Paging, WithoutStopKeysFiftyPagesAreFetched)
{
    server.server().Get(
        R"(/endless/(\d+)\.json)", [](const httplib::Request &req, httplib::Response &res) {
            // Group 1 is the page number from the path. Using it as the item name makes the list
            // below show a skipped, doubled or misplaced page.
            const std::string n = req.matches[1];
            res.set_content(R"({"list": [{"bookName": ")" + n + R"("}], "autoRequestMore": true})",
                            "application/json");
        });
    ASSERT_TRUE(start());
    const Delivery d = run(jsonPages("/endless/{page}.json"));
    QStringList expected;
    for (int p = 1; p <= 50; ++p)
        expected << QString::number(p);
    EXPECT_EQ(texts(d.response["list"], "bookName"), expected);
    EXPECT_EQ(server.totalHits(), 50);
    EXPECT_EQ(logLines("autoRequestMore stop"),
              QStringList{QStringLiteral("默认最多50页，更多页需手动声明maxPage")});
    EXPECT_EQ(d.userInfo["cacheKeys"], Value()) << "no cache time, so no page was cacheable";
}

TEST_F(Paging, ContentTextsOfAChapterJoinWithALineBreak)
{
    ASSERT_TRUE(start());
    const Delivery d = run(jsonPages("/chapter_two_parts/{page}.json"));
    EXPECT_EQ(d.response["content"], Value(u"第一段\n第二段"));
    EXPECT_EQ(d.response["more"], Value(false));
}

TEST_F(Paging, AFailedFourthPageDeliversTheFirstThree)
{
    ASSERT_TRUE(start());
    const Delivery d = run(jsonPages("/no_page4/{page}.json"));
    EXPECT_TRUE(d.onMainThread);
    EXPECT_EQ(texts(d.response["list"], "bookName"), pageItems("n", 3));
    EXPECT_EQ(d.userInfo["success"], Value(0));
    // Both texts are set for one failure: netError keeps the HTTP status, configError says that
    // the page gave no content.
    EXPECT_EQ(d.userInfo["configError"], Value(u"无内容1"));
    EXPECT_EQ(d.userInfo["netError"], Value(net::statusErrorText(404)));
    // Four sends against the limit of two that the second page set: no retry.
    EXPECT_EQ(d.userInfo["tryCount"], Value(2));
    EXPECT_EQ(d.userInfo["tryCounter"], Value(4));
    // Were sends counted per page, page 4 would still have one try left under the limit of two and
    // this would be 2.
    EXPECT_EQ(server.hits("/no_page4/4.json"), 1);
}

TEST_F(Paging, RetriesStopAtTryCount)
{
    server.server().Get("/down.json",
                        [](const httplib::Request &, httplib::Response &res) { res.status = 503; });
    ASSERT_TRUE(start());
    for (const int tryCount : {0, 1, 3}) {
        SCOPED_TRACE(tryCount);
        const int before = server.totalHits();
        // For 0 the key is left out altogether, so this case covers the default, which is a single
        // send.
        const Dict extra = tryCount ? Dict{{"tryCount", tryCount}} : Dict();
        const Delivery d = run(jsonPages("/down.json"), extra);
        EXPECT_EQ(server.totalHits() - before, std::max(tryCount, 1));
        EXPECT_TRUE(d.response.isNil());
        EXPECT_EQ(d.userInfo["netError"], Value(net::statusErrorText(503)));
        EXPECT_EQ(d.userInfo["configError"], Value(u"无内容1"));
    }
}

TEST_F(Paging, ARequestDelayWaitsBeforeEverySend)
{
    fnd::ManualClock clock;
    // Declared after the clock it points to, so it is destroyed first.
    fnd::ScopedClock scoped(&clock);
    ASSERT_TRUE(start());
    // Not run(), which blocks until the delivery: the loop below has to advance the clock for the
    // query to get there.
    engine->queryConfig(jsonPages("/more_false_on_page3/{page}.json"),
                        userInfo(Dict{{"requestDelay", 0.5}}));
    for (int page = 1; page <= 3; ++page) {
        // Each send waits on the clock, the next pages and retries included.
        ASSERT_TRUE(testsupport::waitUntil([&] { return clock.pending() == 1; }));
        EXPECT_EQ(server.totalHits(), page - 1) << "nothing is sent before the delay is over";
        // The delay of 0.5 is taken in two steps: after 0.4 the wait must still be pending, and
        // the last 0.1 releases the send.
        clock.advance(0.4);
        EXPECT_EQ(clock.pending(), 1);
        clock.advance(0.1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.totalHits() == page; }));
    }
    const Delivery d = delegate.wait();
    EXPECT_EQ(texts(d.response["list"], "bookName"), pageItems("m", 3));
}

TEST_F(Paging, AResultLeftInTheUserInfoIsMergedInto)
{
    ASSERT_TRUE(start());
    const Dict earlier{{"list", Array{Dict{{"bookName", "old"}}}}, {"mark", "kept"}};
    const Delivery d =
        run(jsonPages("/more_false_on_page3/{page}.json"), Dict{{"response", earlier}});
    EXPECT_EQ(texts(d.response["list"], "bookName"), QStringList{"old"} + pageItems("m", 3));
    EXPECT_EQ(d.response["mark"], Value("kept"));
    // earlier was created with one item, so this holds only if the pages were merged into that
    // very dictionary and not into a copy.
    EXPECT_TRUE(d.response.dict().same(earlier));
}

TEST_F(Paging, NoSiteCanPageOrRetryForEver)
{
    // Each page says there is more, by a huge "maxPage" or by "more" itself.
    server.server().Get(
        R"(/endless_(\w+)/(\d+)\.json)", [](const httplib::Request &req, httplib::Response &res) {
            const std::string n = req.matches[2];
            // Either key lifts the default stop at 50 pages, which leaves the engine's own ceiling
            // to end the run.
            const std::string more =
                req.matches[1] == "max" ? R"("maxPage": 1000000000)" : R"("more": true)";
            res.set_content(R"({"list": [{"bookName": ")" + n +
                                R"("}], "autoRequestMore": true, )" + more + "}",
                            "application/json");
        });
    server.server().Get("/down.json",
                        [](const httplib::Request &, httplib::Response &res) { res.status = 503; });
    ASSERT_TRUE(start());
    const struct
    {
        const char *path;
        // The same ceiling is logged in two ways: a declared maxPage ends with the usual maxPage
        // text even when cut down, while "more" alone ends with the text naming 1000.
        QString stop;
    } cases[] = {
        {"/endless_max/{page}.json", QStringLiteral("超过最大页(maxPage)")},
        {"/endless_more/{page}.json", QStringLiteral("超过最大页(1000)，自动终止")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        LCJSTool::sharedInstance().setDebug(false);
        LCJSTool::sharedInstance().setDebug(true);
        // A thousand pages take a while on a busy machine.
        const Delivery paged = run(jsonPages(QString::fromLatin1(c.path)), Dict(), 120000);
        // Each page carries one item, so the list size equals the number of pages merged.
        EXPECT_EQ(paged.response["list"].array().size(), LPNetWork2::kMaxPages)
            << paged.userInfo["netError"].toString().toStdString()
            << paged.userInfo["configError"].toString().toStdString();
        EXPECT_EQ(logLines("autoRequestMore stop"), QStringList{c.stop});
    }

    const int before = server.totalHits();
    run(jsonPages("/down.json"), Dict{{"tryCount", 1000000000}});
    // A tryCount of a billion is cut to kMaxSends, counted apart from the paging hits above.
    EXPECT_EQ(server.totalHits() - before, LPNetWork2::kMaxSends);
}

TEST_F(Paging, ALongDelayIsCut)
{
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    ASSERT_TRUE(start());
    engine->queryConfig(jsonPages("/more_false_on_page3/{page}.json"),
                        userInfo(Dict{{"requestDelay", 1e9}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.pending() == 1; }));
    // With the delay taken as given, the clock would still be far short of it after this step and
    // no request would arrive.
    clock.advance(LPNetWork1::kMaxRequestDelay);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.totalHits() == 1; }));
}

TEST_F(Paging, MergedListsAndContentsStopAtTheirBounds)
{
    // Pages of 10,000 items, or of two million characters of content, that never end (each
    // page differs from the one before, so only the bounds stop them).
    std::string bigList = R"({"autoRequestMore": true, "more": true, "list": [)";
    // The array is left open here; the handler closes it and adds the page number, without which
    // page 2 would equal page 1 and end the run as a repeat.
    for (int i = 0; i < 10000; ++i)
        bigList += (i ? "," : "") + std::string(R"({"bookName": "b"})");
    const std::string bigContent = std::string(2 << 20, 'c');
    // The handlers capture the big strings by value because the server is stopped in TearDown,
    // after the locals of this test are gone.
    server.server().Get(
        R"(/big_list/(\d+)\.json)", [bigList](const httplib::Request &req, httplib::Response &res) {
            res.set_content(bigList + R"(], "page": )" + std::string(req.matches[1]) + "}",
                            "application/json");
        });
    server.server().Get(R"(/big_content/(\d+)\.json)", [bigContent](const httplib::Request &req,
                                                                    httplib::Response &res) {
        res.set_content(R"({"autoRequestMore": true, "more": true, "content": ")" +
                            std::string(req.matches[1]) + bigContent + "\"}",
                        "application/json");
    });
    ASSERT_TRUE(start());

    const Delivery list = run(jsonPages("/big_list/{page}.json"), Dict(), 120000);
    // Ten pages of 10,000 items reach the 100,000 named in the stop text.
    EXPECT_EQ(list.response["list"].array().size(), LPNetWork2::kMaxListItems);
    EXPECT_EQ(logLines("autoRequestMore stop"),
              QStringList{QStringLiteral("列表超过100000条，自动终止")});

    LCJSTool::sharedInstance().setDebug(false);
    LCJSTool::sharedInstance().setDebug(true);
    const Delivery content = run(jsonPages("/big_content/{page}.json"), Dict(), 120000);
    // Eight pages (each with its one-digit page number) and their seven joining line breaks
    // reach the bound.
    EXPECT_EQ(content.response["content"].text().size(), 8 * ((2 << 20) + 1) + 7);
    EXPECT_GE(content.response["content"].text().size(), LPNetWork2::kMaxContentChars);
    EXPECT_EQ(logLines("autoRequestMore stop"),
              QStringList{QStringLiteral("正文超过16777216字，自动终止")});
}
