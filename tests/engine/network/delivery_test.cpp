// Delivery: the loading indicator and end-of-load tips, callers that cannot be reached, and
// web-view replies returning to the engine that sent them.

#include "engine/network/WebViewFetcher.h"
#include "network_fixture.h"

using namespace nettest;

namespace {

// Pairs a config that succeeds against the server with one that fails before any request, so a
// test can choose the outcome without changing the engine.
class Delivering : public NetworkTest
{
protected:
    Delivering() : NetworkTest(QStringLiteral("cache")) {}

    Dict listConfig() const { return jsonPages("/list.json"); }
    // Has an action and nothing else to build a request from, so the query ends in a rule error.
    // Tests that use it alone need no server.
    Dict failingConfig() const { return Dict{{"actionID", "searchBook"}}; }
};

// A web-view fetcher that keeps each task until the test completes it.
class FakeFetcher final : public WebViewFetcher
{
public:
    // Keeps the completion with its request, so several loads can be open at once and be finished
    // in any order.
    struct Task
    {
        QString url;
        Dict requestInfo;
        Completion done;
    };
    // Records the load and returns without completing it. The address is logged into the
    // requestUrls list inside userInfo, which the engine shares, so the entry later shows up in
    // the delivery.
    void requestWithUrl(const QString &url, const Dict &requestInfo, const Dict &,
                        const Dict &userInfo, Completion done) override
    {
        // The tasks vector has no lock; this check guards the assumption that it is touched on one
        // thread.
        EXPECT_TRUE(fnd::dispatch::isMainThread());
        QueryUserInfo{userInfo}.parserParams().requestUrls().append(QStringLiteral("loaded ") +
                                                                    url);
        tasks.push_back({url, requestInfo, std::move(done)});
    }
    std::vector<Task> tasks; // main thread only
};

} // namespace

// The calls are compared right after run returns, with no events drained in between, so "hide"
// must have been recorded by the time the caller got its result. Entries read as "show:", the
// title and the style.
TEST_F(Delivering, TheIndicatorIsHiddenBeforeTheCallerHears)
{
    ASSERT_TRUE(start());
    const Delivery d =
        run(listConfig(), Dict{{"loadingViewTitle", u"加载中"}, {"loadingViewBgStyle", 1}});
    EXPECT_EQ(hud->calls, (QStringList{"show:加载中:1", "hide"}));
    EXPECT_FALSE(d.userInfo.contains("loadingView"));
    EXPECT_FALSE(d.response.isNil());
}

TEST_F(Delivering, TipsSayWhyNothingCame)
{
    ASSERT_TRUE(start());
    // Each row gives a config, the tips the caller asks for, whether the engine rejects the
    // result, and the expected calls, written "tip:text:detail". A failed query uses
    // loadFinishTipFail and a rejected success uses loadFinishTipEmpty. For the 404 page the
    // network text takes the place of the caller's tip and the detail stays empty.
    const struct
    {
        const char *what;
        Dict config;
        Dict userInfo;
        bool reject;
        QStringList calls;
    } cases[] = {
        {"network text wins over the caller's tip",
         jsonPages("/gone.json"),
         Dict{{"loadFinishTipFail", u"加载失败"}},
         false,
         {"tip:" + net::statusErrorText(404) + ":"}},
        {"the caller's failure tip, with the rule error as detail",
         failingConfig(),
         Dict{{"loadFinishTipFail", u"加载失败"}},
         false,
         {QStringLiteral("tip:加载失败:站点配置/用户信息/请求代码错误")}},
        {"a rejected success with an empty tip",
         listConfig(),
         Dict{{"loadFinishTipEmpty", ""}},
         true,
         {QStringLiteral("tip:无相关内容:")}},
        {"an accepted result shows no tip",
         listConfig(),
         Dict{{"loadFinishTipEmpty", u"没有书"}},
         false,
         {}},
        {"no tip asked for", failingConfig(), Dict(), false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hud->calls.clear();
        engine->reject = c.reject;
        run(c.config, c.userInfo);
        // A tip may come after the delivery, so pending events are run first. Without this, the
        // rows that expect no tip could pass too early.
        testsupport::drainEvents();
        EXPECT_EQ(hud->calls, c.calls);
    }
}

TEST_F(Delivering, ATargetThatCannotHearGetsNothingButTheIndicatorGoes)
{
    ASSERT_TRUE(start());
    // The target is a plain text instead of a value from LPNetWorkDelegate::targetValue, so there
    // is no delivery to wait for. The test waits for the two indicator calls instead.
    engine->queryConfig(listConfig(),
                        Dict{{"callback_target", "not a delegate"}, {"loadingViewTitle", "t"}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return hud->calls.size() == 2; }));
    EXPECT_EQ(hud->calls, (QStringList{"show:t:0", "hide"}));
}

// The same failure is delivered twice: on the main thread by default, and off it when
// callback_inThread is set.
TEST_F(Delivering, AFailureReachesAnInThreadTargetOnTheFinishingThread)
{
    const Delivery main = run(failingConfig());
    EXPECT_TRUE(main.onMainThread);
    EXPECT_TRUE(main.response.isNil());
    const Delivery worker = run(failingConfig(), Dict{{"callback_inThread", 1}});
    EXPECT_FALSE(worker.onMainThread);
    EXPECT_TRUE(worker.response.isNil());
}

TEST_F(Delivering, WebViewRepliesReturnToTheEngineThatSentThem)
{
    auto fetcher = std::make_shared<FakeFetcher>();
    WebViewFetcher::setShared(fetcher);
    // Two engines share the fetcher; only the second accepts results.
    auto rejecting = engine;
    // Both engines receive the same bytes, and this flag is what makes their results differ. If a
    // reply went to the wrong engine, the accepted delivery would be nil.
    rejecting->reject = true;
    auto accepting = std::make_shared<TestEngine>();
    accepting->setHud(hud);
    // The script asks for a web view and builds the path from keyWord, giving /p1 and /p2. The
    // host is not contacted, because the fake fetcher takes the load.
    const Dict config{
        {"actionID", "searchBook"},
        {"parserID", "JS"},
        {"validConfig", 1},
        {"host", "http://web.example.org"},
        {"requestFunction", "req"},
        {"requestJavascript",
         "function req(config, params) { return {url: '/p' + params.keyWord, webView: 1}; }"},
        {"responseFormatType", "json"}};
    RecordingDelegate forRejecting, forAccepting;
    rejecting->queryConfig(config,
                           Dict{{"callback_target", LPNetWorkDelegate::targetValue(&forRejecting)},
                                {"parserParams", Dict{{"keyWord", "1"}}},
                                {"testMode", 1}});
    accepting->queryConfig(config,
                           Dict{{"callback_target", LPNetWorkDelegate::targetValue(&forAccepting)},
                                {"parserParams", Dict{{"keyWord", "2"}}},
                                {"testMode", 1}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetcher->tasks.size() == 2; }));
    // Replies come back in the other order, from another thread.
    for (auto it = fetcher->tasks.rbegin(); it != fetcher->tasks.rend(); ++it) {
        // Copies the completion and the address into the block, which runs later on another thread
        // and so does not touch the tasks vector.
        fnd::dispatch::global([done = it->done, url = it->url] {
            done(QByteArray(R"({"list": [{"bookName": "web"}]})"), UrlResponse{url, Dict(), 200});
        });
    }
    const Delivery accepted = forAccepting.wait();
    const Delivery rejected = forRejecting.wait();
    EXPECT_EQ(texts(accepted.response["list"], "bookName"), QStringList{"web"});
    EXPECT_TRUE(rejected.response.isNil());
    EXPECT_EQ(accepted.userInfo["parserParams"]["requestUrls"],
              Value(Array{"loaded http://web.example.org/p2"}))
        << "the fetcher logs its own addresses";
    EXPECT_EQ(accepted.userInfo["parserParams"]["responseUrl"], Value("http://web.example.org/p2"));
    EXPECT_EQ(accepted.userInfo["test_urlResponse"]["url"], Value("http://web.example.org/p2"));

    // A load that gives nothing fails as the network does.
    rejecting->reject = false;
    rejecting->queryConfig(
        config, Dict{{"callback_target", LPNetWorkDelegate::targetValue(&forRejecting)}});
    // Finished tasks stay in the list, so the new one is the third.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetcher->tasks.size() == 3; }));
    fetcher->tasks.back().done(std::nullopt, UrlResponse{});
    // This delegate already received the rejected result, so the test waits for its second
    // delivery.
    EXPECT_EQ(forRejecting.wait(2).userInfo["netError"], Value(u"网络错误"));

    // Without a fetcher the page fails the same way.
    WebViewFetcher::setShared(nullptr);
    EXPECT_EQ(run(config).userInfo["netError"], Value(u"网络错误"));
}

TEST_F(Delivering, HtmlIsStrippedFromTheListedKeysOnly)
{
    // The text is pasted into the script below as object members; the doubled backslash reaches
    // the script as a tab escape, giving desc trailing white space to lose.
    const QString page = QStringLiteral("list: [{desc: ' <b>a</b>&nbsp;b\\t', title: '<i>x</i>'}], "
                                        "tags: ['<b>t</b> ', '<b>u</b>']");
    const struct
    {
        QString extra;
        QStringList keys;
        QString desc;
        QString tag;
    } cases[] = {
        // A single key counts as a list of one, with the default pattern.
        {QStringLiteral("removeHtmlKeys: 'desc'"), {"desc"}, "ab", "<b>t</b> "},
        // Texts of an array under a listed key are cleaned one by one, with the page's pattern.
        {QStringLiteral("removeHtmlKeys: ['desc', 'tags'], removeHtmlRegex: '</?b>'"),
         {"desc", "tags"},
         "a&nbsp;b",
         "t"},
    };
    // The default pattern turns desc into "ab", dropping the tags and the &nbsp;. The page's own
    // pattern removes just the b tags, so "a&nbsp;b" remains, and both results are trimmed. The
    // title is not listed and keeps its markup in both cases.
    for (const auto &c : cases) {
        Dict config = jsonPages("");
        // The script returns the response itself instead of an address, so this test runs without
        // starting the server.
        config.set("requestJavascript",
                   "function req() { return {response: {" + page + ", " + c.extra + "}}; }");
        const Delivery d = run(config);
        // The delivered key list is an array even when the page gave a single string.
        EXPECT_EQ(d.userInfo["removeHtmlKeys"], Value::fromStringList(c.keys));
        EXPECT_EQ(d.response["list"].at(0)["desc"], Value(c.desc));
        EXPECT_EQ(d.response["list"].at(0)["title"], Value("<i>x</i>"));
        EXPECT_EQ(d.response["tags"].at(0), Value(c.tag));
    }
}
