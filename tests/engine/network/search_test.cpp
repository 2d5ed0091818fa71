// A "searchBook" rule config against a site: the parsed books reach the caller on the
// right thread, with its own keys unchanged and HTML stripped where the rules ask.

#include "network_fixture.h"
#include "platform/foundation/notification_center.h"

#include <QObject>

using namespace nettest;

namespace {

// Sends a search rule config through the engine to the site behind the server fixture and checks
// what the caller gets back. The fixture builds the two inputs, the rules and the caller's info,
// and a test passes extra keys to vary one of them. Three tests use run() and read the Delivery it
// returns; the two about notifications call queryConfig directly and wait, since the result comes
// after that call has returned. The server has to be started before a query, so each test asserts
// start() first.
class Search : public NetworkTest
{
protected:
    Search() : NetworkTest(QStringLiteral("search_three_books")) {}

    Dict searchConfig(const Dict &extra = Dict()) const
    {
        // The %@ names in requestInfo are filled from parserParams, and the result goes after the
        // host. The desc rule ends on the element and not on text(), so it yields markup, which
        // the stripping test depends on.
        Dict c{{"actionID", "searchBook"},
               {"parserID", "DOM"},
               {"validConfig", 1},
               {"host", server.baseUrl()},
               {"requestInfo", "/search.html?q=%@keyWord&page=%@pageIndex"},
               {"responseFormatType", "html"},
               {"list", "//div[@class='book']"},
               {"bookName", "//h3/a/text()"},
               {"author", "//p[@class='author']/span/text()"},
               {"detailUrl", "//h3/a/@href"},
               {"desc", "//p[@class='desc']"}};
        c.merge(extra);
        return c;
    }
    Dict searchInfo(const Dict &extra = Dict())
    {
        // The keyword has a space and non-ASCII characters so that its encoding shows in the
        // address. No pageIndex is given, which leaves the page number to the engine.
        Dict info{{"parserParams", Dict{{"keyWord", u"星辰 之主"}}}, {"idxRow", 7}};
        info.merge(extra);
        return info;
    }
};

const QStringList kBookNames{QStringLiteral("星辰之主"), QStringLiteral("长河落日"),
                             QStringLiteral("山海行记")};

} // namespace

TEST_F(Search, ThreeBooksReachTheDelegateOnTheMainThread)
{
    ASSERT_TRUE(start());
    const Delivery d = run(searchConfig(), searchInfo());
    EXPECT_TRUE(d.onMainThread);
    EXPECT_EQ(texts(d.response["list"], "bookName"), kBookNames);
    EXPECT_EQ(texts(d.response["list"], "author"), (QStringList{"青山", "白水", "远客"}));
    EXPECT_EQ(texts(d.response["list"], "detailUrl"),
              (QStringList{"/book/101/", "/book/102/", "/book/103/"}));
    EXPECT_EQ(d.userInfo["success"], Value(1));
    EXPECT_EQ(d.userInfo["idxRow"], Value(7)) << "a caller key comes back unchanged";
    EXPECT_EQ(d.config["actionID"], Value("searchBook"));
    const Value params = d.userInfo["parserParams"];
    // The keyword goes out as percent-encoded UTF-8 with its space as %20, not as a plus sign, and
    // the missing pageIndex becomes page=1.
    const QString url = server.url("/search.html?q=%E6%98%9F%E8%BE%B0%20%E4%B9%8B%E4%B8%BB&page=1");
    EXPECT_EQ(params["requestUrls"], Value(Array{url}));
    EXPECT_EQ(params["responseUrl"], Value(url));
    EXPECT_TRUE(params["responseHeaders"].isDict());
    EXPECT_TRUE(params["nativeTool"].isObject());
    // requestInfo keeps the address without the host: mid() cuts off the base address, leaving
    // "/search.html?q=...".
    EXPECT_EQ(d.userInfo["requestInfo"]["url"], Value(url.mid(server.baseUrl().size())));
    // A reply straight from the site lacks the key altogether; it is not set to false.
    EXPECT_FALSE(d.userInfo.contains("fromCache"));
}

TEST_F(Search, AnInThreadTargetHearsOnTheWorker)
{
    ASSERT_TRUE(start());
    const Delivery d = run(searchConfig(), searchInfo(Dict{{"callback_inThread", 1}}));
    EXPECT_FALSE(d.onMainThread);
    EXPECT_EQ(texts(d.response["list"], "bookName"), kBookNames);
}

TEST_F(Search, KeptHtmlIsStrippedBeforeDelivery)
{
    ASSERT_TRUE(start());
    const Delivery d =
        run(searchConfig(Dict{{"moreKeys", Dict{{"removeHtmlKeys", "desc"}}}}), searchInfo());
    EXPECT_EQ(texts(d.response["list"], "desc"),
              (QStringList{"一个少年仰望星空的故事。", "大漠孤烟直。", "行遍山海。"}));
    EXPECT_EQ(texts(d.response["list"], "bookName"), kBookNames) << "other fields untouched";
    // The single name given as text comes back as a one-item array, and the default expression is
    // filled in because the config names none.
    EXPECT_EQ(d.userInfo["removeHtmlKeys"], Value(Array{"desc"}));
    EXPECT_EQ(d.userInfo["removeHtmlRegex"], Value(queryrec::defRemoveHtmlRegex()));

    // The caller may ask for the reply as parsed.
    const Delivery raw = run(searchConfig(Dict{{"moreKeys", Dict{{"removeHtmlKeys", "desc"}}}}),
                             searchInfo(Dict{{"callback_dontFormatResponse", 1}}));
    EXPECT_TRUE(raw.response["list"].at(0)["desc"].toString().startsWith(u"<p class=\"desc\">"));
}

TEST_F(Search, ANotificationCarriesTheResultAndTheConfig)
{
    ASSERT_TRUE(start());
    QObject context;
    std::vector<fnd::Notification> posted;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "searchDone", &context, [&](const fnd::Notification &n) { posted.push_back(n); });
    // No target: only the notification, on the main thread.
    engine->queryConfig(searchConfig(), Dict{{"callback_notify", "searchDone"}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(texts(posted[0].object["list"], "bookName"), kBookNames);
    EXPECT_EQ(posted[0].userInfo["callback_notify_oriConfig"], Value(searchConfig()));

    // A failed query posts nil.
    engine->queryConfig(Dict{{"actionID", "searchBook"}}, Dict{{"callback_notify", "searchDone"}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return posted.size() == 2; }));
    EXPECT_TRUE(posted[1].object.isNil());
    EXPECT_EQ(posted[1].userInfo["configError"], Value(u"站点配置/用户信息/请求代码错误"));
}

TEST_F(Search, AClosedScreenHearsNothing)
{
    ASSERT_TRUE(start());
    QObject context;
    bool posted = false;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "closedDone", &context, [&](const fnd::Notification &) { posted = true; });
    // The delegate outlives the query; what goes away is the object it was tied to. A count of 0
    // therefore shows that the engine heeds the screen's lifetime, not merely the delegate's.
    auto screen = std::make_unique<QObject>();
    engine->queryConfig(
        searchConfig(),
        Dict{{"callback_target", LPNetWorkDelegate::targetValue(&delegate, screen.get())},
             {"callback_notify", "closedDone"}});
    screen.reset();
    // The notification is posted right after the target would have been called.
    ASSERT_TRUE(testsupport::waitUntil([&] { return posted; }));
    EXPECT_EQ(delegate.count(), 0u);
}
