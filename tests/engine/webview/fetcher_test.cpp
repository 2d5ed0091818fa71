// The web-view fetcher on its own: sniffing and skip lists, the pools and their queue,
// form posts in the page's charset, script results, the wait after loading and the time
// limit of one load never reaching the next load of the same view.

#include "platform/foundation/clock.h"
#include "platform/net/cookie_jar.h"
#include "webview_fixture.h"

using namespace webtest;

namespace {

// Records what the web engine really sends. The handlers run on the server's threads and the tests
// read from their own, so both lists are touched only under m_mutex, and the getters return
// copies.
class Fetcher : public WebViewTest
{
protected:
    // The routes are added here, before a test calls start().
    Fetcher()
    {
        server.server().Post("/post", [this](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard lock(m_mutex);
                m_bodies.push_back(req.body);
            }
            res.set_content("<html><body>posted</body></html>", "text/html");
        });
        server.server().Get("/session",
                            [this](const httplib::Request &req, httplib::Response &res) {
                                {
                                    std::lock_guard lock(m_mutex);
                                    // A visit without a Cookie header is stored too, as an empty
                                    // string, so the list grows by one for each visit.
                                    m_cookies.push_back(req.get_header_value("Cookie"));
                                }
                                res.set_content("<html><body>session</body></html>", "text/html");
                            });
    }
    std::vector<std::string> bodies()
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    std::vector<std::string> cookies()
    {
        std::lock_guard lock(m_mutex);
        return m_cookies;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_bodies;
    std::vector<std::string> m_cookies;
};

// A plain view with no wait after loading, the shortest way to a result. Tests add their own keys
// through with().
const Dict kQuick{{"webView", 1}, {"webViewSniff", 0}, {"webViewJsDelay", 0}};

// Keys in extra win over those in base, which lets a case turn webViewSniff back on. Dict handles
// share their content, so without the deep copy the merge would write into kQuick and change it
// for the tests that follow.
Dict with(Dict base, const Dict &extra)
{
    base = base.deepCopy();
    base.merge(extra);
    return base;
}

} // namespace

// Sniffing is the default and must be switched off by 0, "0" or "NO". A sourceRegex overrides even
// that: webViewSniff 0 together with "m3u8" still gives a sniffing view.
TEST_F(Fetcher, PoolsFollowTheSniffingKey)
{
    const struct
    {
        const char *what;
        Dict requestInfo;
        bool sniffing;
    } cases[] = {
        {"absent, no pattern", Dict{{"webView", 1}}, true},
        {"the number 0", Dict{{"webViewSniff", 0}}, false},
        {"the text 0", Dict{{"webViewSniff", "0"}}, false},
        {"the text NO", Dict{{"webViewSniff", "NO"}}, false},
        {"the empty text", Dict{{"webViewSniff", ""}}, true},
        {"true", Dict{{"webViewSniff", 1}}, true},
        {"false with a pattern", Dict{{"webViewSniff", 0}, {"sourceRegex", "m3u8"}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LPWebViewManager::wantsSniffing(c.requestInfo), c.sniffing);
    }
}

// The player page asks for two playlists, the intro and the track. The second case also shows how
// a pattern is read: "/\.M3U8/" finds .m3u8, so the enclosing slashes are dropped and case is
// ignored. In the last case the page must pass the unless list as well, hence the "player" entry.
TEST_F(Fetcher, SniffingReturnsTheMediaAddressWithoutLoadingIt)
{
    ASSERT_TRUE(start());
    const QString track = server.url(QStringLiteral("/media/track.m3u8"));
    const QString intro = server.url(QStringLiteral("/ads/intro.m3u8"));
    const struct
    {
        const char *what;
        Dict extra;
        QString found;
        Value skipped;
    } cases[] = {
        {"the first match wins", Dict{{"sourceRegex", "\\.m3u8"}}, intro, Value()},
        {"a skip-listed address is refused, not returned",
         Dict{{"sourceRegex", "/\\.M3U8/"}, {"webViewSkipUrls", Array{"/ads/"}}}, track,
         Array{intro}},
        {"with both lists only the skip list applies",
         Dict{{"sourceRegex", "m3u8"},
              {"webViewSkipUrls", Array{"/ads/"}},
              {"webViewSkipUrlsUnless", Array{"nothing"}}},
         track, Array{intro}},
        {"only what the unless list names loads",
         Dict{{"sourceRegex", "m3u8"},
              {"webViewSkipUrlsUnless", Array{"player", "/media/"}},
              {"webViewJsDelay", 1}},
         QString(), Array{intro}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fetcher reports through this Dict: it adds requestUrls and skipUrls to parserParams,
        // so each case needs a fresh one.
        Dict userInfo{{"testMode", 1}, {"parserParams", Dict()}};
        // The server counts hits over the whole test, so the cases compare with the count before
        // their own load.
        const int trackHits = server.hits("/media/track.m3u8");
        const int introHits = server.hits("/ads/intro.m3u8");
        auto f =
            fetch(QStringLiteral("/player.html"), with(Dict{{"webView", 1}}, c.extra), userInfo);
        ASSERT_TRUE(wait(f));
        const Value parserParams = userInfo["parserParams"];
        if (c.found.isEmpty()) {
            // The unless list let the playlist through: it was loaded, and nothing was
            // sniffed (the pattern is only tried on addresses the lists do not decide).
            EXPECT_FALSE(f->data.has_value());
            EXPECT_EQ(server.hits("/media/track.m3u8"), trackHits + 1);
        } else {
            ASSERT_TRUE(f->data.has_value());
            EXPECT_EQ(QString::fromUtf8(*f->data), c.found);
            EXPECT_EQ(server.hits("/media/track.m3u8"), trackHits)
                << "the sniffed address is not loaded";
        }
        // The intro is never loaded, whether it was the address found or one that was refused.
        EXPECT_EQ(server.hits("/ads/intro.m3u8"), introHits);
        // When nothing was refused the key is missing, which reads as the nil Value of the first
        // case.
        EXPECT_EQ(parserParams["skipUrls"], c.skipped);
        EXPECT_EQ(parserParams["requestUrls"].at(0),
                  Value(server.url(QStringLiteral("/player.html"))))
            << "a sniffing view logs every request";
    }
}

TEST_F(Fetcher, TasksBeyondThePoolWaitAndAllComplete)
{
    ASSERT_TRUE(start());
    // The fetcher is shared by the whole test binary. A view still busy from an earlier test would
    // take a place in the pool and upset the counts below.
    ASSERT_TRUE(allIdle(*fetcher));
    std::vector<std::shared_ptr<Fetched>> first;
    for (int i = 0; i < LPWebViewManager::kMaxViews + 2; ++i)
        first.push_back(fetch(QStringLiteral("/words.html?n=%1").arg(i), kQuick));
    // Read before the test waits for any load: kMaxViews tasks have a view and the two left over
    // are queued.
    EXPECT_EQ(int(fetcher->arrWebViewBase().size()), LPWebViewManager::kMaxViews);
    EXPECT_EQ(fetcher->waitingTaskCount(), 2);
    for (const auto &f : first) {
        ASSERT_TRUE(wait(f));
        ASSERT_TRUE(f->data.has_value());
        EXPECT_TRUE(f->data->contains("id=\"a\"")) << f->data->toStdString();
    }
    // The queued tasks ran in views that had become free, so the pool did not grow.
    EXPECT_EQ(int(fetcher->arrWebViewBase().size()), LPWebViewManager::kMaxViews);

    // Dropping the waiting tasks completes them at once, without data.
    std::vector<std::shared_ptr<Fetched>> second;
    ASSERT_TRUE(allIdle(*fetcher));
    for (int i = 0; i < LPWebViewManager::kMaxViews + 2; ++i)
        second.push_back(fetch(QStringLiteral("/words.html?m=%1").arg(i), kQuick));
    // Only the queue is dropped. Tasks that already have a view go on and deliver, so data is
    // expected for indexes below kMaxViews and none for the last two.
    fetcher->cleanTask();
    EXPECT_EQ(fetcher->waitingTaskCount(), 0);
    for (int i = 0; i < int(second.size()); ++i) {
        ASSERT_TRUE(wait(second[i]));
        EXPECT_EQ(second[i]->data.has_value(), i < LPWebViewManager::kMaxViews) << i;
    }
}

// The same two characters show the charset: GBK gives two bytes for each (D0 C7, B3 BD), UTF-8
// three (E6 98 9F, E8 BE B0). The third case passes the fields as JSON text. Its value holds both
// kinds of quote and a closing script tag, which would break the form page if they were put into
// it unescaped.
TEST_F(Fetcher, FormsArePostedInTheirCharsetWithFieldsAsTheyAre)
{
    ASSERT_TRUE(start());
    const struct
    {
        const char *what;
        Dict extra;
        std::string body;
    } cases[] = {
        {"GBK for another encoding",
         Dict{{"httpParams", Dict{{"kw", QStringLiteral("星辰")}}},
              {"requestParamsEncode", int(0x80000631)}},
         "kw=%D0%C7%B3%BD"},
        {"UTF-8 for 4",
         Dict{{"httpParams", Dict{{"kw", QStringLiteral("星辰")}}}, {"requestParamsEncode", 4}},
         "kw=%E6%98%9F%E8%BE%B0"},
        {"UTF-8 without an encoding; quotes and tags stay text",
         Dict{{"httpParams", QStringLiteral(R"({"q": "a\"b');</script><b>'c"})")}},
         "q=a%22b%27%29%3B%3C%2Fscript%3E%3Cb%3E%27c"},
        {"a sniffing view lets its own form page through",
         Dict{{"webViewSniff", 1},
              {"webViewSkipUrlsUnless", Array{"/post"}},
              {"httpParams", Dict{{"kw", "1"}}}},
         "kw=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The inner call adds POST to the quick settings and the outer one applies the case last,
        // so the sniffing case can override webViewSniff 0.
        auto f = fetch(QStringLiteral("/post"), with(with(kQuick, Dict{{"POST", 1}}), c.extra));
        ASSERT_TRUE(wait(f));
        ASSERT_TRUE(f->data.has_value());
        EXPECT_TRUE(f->data->contains("posted"));
        EXPECT_EQ(f->response.url, server.url(QStringLiteral("/post")));
        ASSERT_FALSE(bodies().empty());
        EXPECT_EQ(bodies().back(), c.body);
    }

    // Parameters that are no JSON object fail at once, long before any limit.
    fnd::ManualClock clock;
    // This clock is never advanced, so the failure below cannot come from the time limit.
    fnd::ScopedClock scoped(&clock);
    const size_t posted = bodies().size();
    auto f = fetch(QStringLiteral("/post"),
                   with(kQuick, Dict{{"POST", 1}, {"httpParams", "kw=1'); alert(1); ('"}}));
    ASSERT_TRUE(wait(f));
    EXPECT_FALSE(f->data.has_value());
    // The count is unchanged, so nothing was sent to the server.
    EXPECT_EQ(bodies().size(), posted);
}

// A string comes back as it is, without JSON quotes, an object as compact JSON and a number as its
// digits. A null result means no data at all.
TEST_F(Fetcher, TheRulesScriptGivesTheResult)
{
    ASSERT_TRUE(start());
    const struct
    {
        QString script;
        std::optional<QByteArray> result;
    } cases[] = {
        {"document.getElementById('a').textContent", QByteArray("山海 之间 山海")},
        {"({a: [1, 'x'], b: true})", QByteArray(R"({"a":[1,"x"],"b":true})")},
        {"6 * 7", QByteArray("42")},
        {"null", std::nullopt},
        {"", QByteArray("<html><head>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        auto f = fetch(QStringLiteral("/words.html"), with(kQuick, Dict{{"webViewJs", c.script}}));
        ASSERT_TRUE(wait(f));
        // Must be an ASSERT: the data is dereferenced below whenever the case expects a result.
        ASSERT_EQ(f->data.has_value(), c.result.has_value());
        if (c.result) {
            // A prefix is enough, as the case that returns the page gives only the start of its
            // HTML.
            EXPECT_TRUE(f->data->startsWith(*c.result)) << f->data->left(60).toStdString();
        }
    }
}

TEST_F(Fetcher, ALongWaitLoadsATallPageAndTakesTheResultAfterIt)
{
    ASSERT_TRUE(start());
    // A fetcher of its own starts with empty pools and a known screen size, so index 0 is surely
    // the view of this task.
    LPWebViewManager own(QSize(390, 844));
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    Dict userInfo{{"parserParams", Dict()}};
    auto f = fetch(own, QStringLiteral("/words.html"),
                   Dict{{"webView", 1},
                        {"webViewSniff", 0},
                        {"webViewJsDelay", "5"},
                        {"webViewJs", "String(window.innerHeight)"}},
                   userInfo);
    ASSERT_EQ(own.arrWebViewBase().size(), 1u);
    // A wait of 5 makes the page 20 screens tall, 20 * 844 = 16880. The script returns
    // innerHeight, so the result proves that the page itself was laid out at that height.
    EXPECT_EQ(own.arrWebViewBase()[0]->frameSize(), QSize(390, 20 * 844));
    EXPECT_FLOAT_EQ(own.arrWebViewBase()[0]->delayRunJS(), 5.f);
    // The wait counts from the end of loading. If the clock moved before webViewFinish is logged,
    // that time would not count towards the 5 s.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return userInfo["parserParams"]["requestUrls"].array().contains(Value("webViewFinish"));
    }));
    clock.advance(4.9);
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(f->done);
    // 4.9 + 0.2 = 5.1, just past the wait of 5.
    clock.advance(0.2);
    ASSERT_TRUE(wait(f));
    EXPECT_EQ(f->data, QByteArray::number(20 * 844));

    // A short wait sets the page back to one screen.
    ASSERT_TRUE(allIdle(own));
    Dict next{{"parserParams", Dict()}};
    auto g = fetch(own, QStringLiteral("/words.html"), kQuick, next);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return next["parserParams"]["requestUrls"].array().contains(Value("webViewFinish"));
    }));
    // With a wait of 0 the timer is already due. Advancing by 0 lets the manual clock fire it
    // without moving time.
    clock.advance(0);
    ASSERT_TRUE(wait(g));
    EXPECT_EQ(own.arrWebViewBase()[0]->frameSize(), QSize(390, 844));
}

// On the manual clock the first load starts at 0 with its limit at 60, the second at 30 with its
// limit at 90. At 61 the old limit has passed and must not touch the second load; at 91 the second
// load's own limit ends it.
TEST_F(Fetcher, TheLimitOfADeliveredLoadDoesNotEndTheNextLoadOfItsView)
{
    ASSERT_TRUE(start());
    LPWebViewManager own(QSize(390, 844));
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    // Sniffed at once; its time limit stays due at 60 s.
    auto sniffed =
        fetch(own, QStringLiteral("/player.html"), Dict{{"webView", 1}, {"sourceRegex", "m3u8"}});
    ASSERT_TRUE(wait(sniffed));
    ASSERT_TRUE(sniffed->data.has_value());
    // Only an idle view is used again, and the test is about two loads in one view.
    ASSERT_TRUE(testsupport::waitUntil([&] { return own.arrWebViewSniff()[0]->idleTime() > 0; }));
    clock.advance(30);
    auto hanging =
        fetch(own, QStringLiteral("/hang"), Dict{{"webView", 1}, {"sourceRegex", "never"}});
    ASSERT_EQ(own.arrWebViewSniff().size(), 1u) << "the same view again";
    ASSERT_TRUE(testsupport::waitUntil([&] { return hangStarted(); }));
    clock.advance(31);
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(hanging->done) << "the first load's limit passed";
    clock.advance(30);
    ASSERT_TRUE(wait(hanging));
    EXPECT_FALSE(hanging->data.has_value());
}

// A hostile source's task reads the page's cookies with its script: its page sends the site
// none of the victim source's sessions, readable or not, and the script reads neither, however
// often the task runs; the victim's own page sends and reads its session.
TEST_F(Fetcher, ATasksScriptReadsNoCookieOfAnotherSource)
{
    ASSERT_TRUE(start());
    // Two cookies of one source: scripts may read "open", while "locked" is HttpOnly and may
    // travel only in the request header.
    net::CookieJar::shared().storeFromReply(QStringLiteral("victim"),
                                            server.url(QStringLiteral("/login")),
                                            {"open=A; Path=/", "locked=B; Path=/; HttpOnly"});
    const Dict steal = with(kQuick, Dict{{"webViewJs", "document.cookie"}});
    // The second run shows that nothing is left behind by the first, as views and profiles are
    // kept between tasks.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        auto f = fetch(QStringLiteral("/session"), steal,
                       Dict{{"querySourceName", "hostile"}, {"parserParams", Dict()}});
        ASSERT_TRUE(wait(f));
        ASSERT_TRUE(f->data.has_value());
        EXPECT_EQ(f->data->toStdString(), "");
        // One visit per run, so the last entry is the header of this run and not an older one.
        ASSERT_EQ(int(cookies().size()), run);
        EXPECT_EQ(cookies().back(), "");
        ASSERT_TRUE(allIdle(*fetcher));
    }
    // The same script under the other source's name proves that the cookies were there to be read:
    // the header carries both, the script sees only "open".
    auto own = fetch(QStringLiteral("/session"), steal,
                     Dict{{"querySourceName", "victim"}, {"parserParams", Dict()}});
    ASSERT_TRUE(wait(own));
    ASSERT_TRUE(own->data.has_value());
    EXPECT_EQ(own->data->toStdString(), "open=A") << "the victim's own page reads its session";
    EXPECT_EQ(cookies().back(), "open=A; locked=B");
}
