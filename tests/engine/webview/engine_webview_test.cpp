// Book sources whose actions ask for a web view, run by the query engine: the page's own
// script writes the list the rules read, and a page that never finishes fails at the limit.

#include "platform/foundation/clock.h"
#include "webview_fixture.h"

using namespace webtest;

namespace {

class EngineWebView : public WebViewTest
{
protected:
    // The request script is the only part that differs between the tests. The rules take one book
    // from each div of class book, with name and address from the link in its h3.
    Dict searchConfig(const QString &requestScript) const
    {
        return Dict{{"actionID", "searchBook"},
                    {"parserID", "DOM"},
                    {"validConfig", 1},
                    {"host", server.baseUrl()},
                    {"requestInfo", requestScript},
                    {"responseFormatType", "html"},
                    {"list", "//div[@class='book']"},
                    {"bookName", "//h3/a/text()"},
                    {"detailUrl", "//h3/a/@href"}};
    }
};

} // namespace

// The script reads keyWord from parserParams, so "x" gives /late_books.html?q=x, and webViewSniff
// 0 asks for a plain view.
TEST_F(EngineWebView, APageWrittenByItsScriptGivesTheBooks)
{
    ASSERT_TRUE(start());
    const Delivery d =
        run(searchConfig(QStringLiteral("@js: return {url: '/late_books.html?q=' + params.keyWord, "
                                        "webView: 1, webViewSniff: 0}")),
            Dict{{"parserParams", Dict{{"keyWord", "x"}}}});
    EXPECT_EQ(texts(d.response["list"], "bookName"),
              (QStringList{QStringLiteral("星辰之主"), QStringLiteral("长河落日")}));
    EXPECT_EQ(texts(d.response["list"], "detailUrl"), (QStringList{"/book/1/", "/book/2/"}));
    const QString url = server.url(QStringLiteral("/late_books.html?q=x"));
    EXPECT_EQ(d.userInfo["parserParams"]["requestUrls"], Value(Array{url, "webViewFinish"}))
        << "a plain view logs its own navigations";
    EXPECT_EQ(d.userInfo["parserParams"]["responseUrl"], Value(url));
}

// The manual clock is installed before the query starts, so the load's limit is measured on it and
// the test need not wait in real time.
TEST_F(EngineWebView, APageThatNeverFinishesFailsAtTheTimeLimit)
{
    ASSERT_TRUE(start());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    engine->queryConfig(
        searchConfig(QStringLiteral("@js: return {url: '/hang', webView: 1, webViewSniff: 0}")),
        userInfo());
    // The clock may move only once the server has the request; otherwise the time would pass
    // before the load is under way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return hangStarted(); }));
    clock.advance(LPWebView::kTimeLimit - 0.5);
    // The condition is never true: this just keeps events running for 200 ms, so that a delivery
    // made too early would be counted below.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(delegate.count(), 0u) << "still loading before the limit";
    // Together the two steps reach kTimeLimit + 0.5, just past the limit.
    clock.advance(1);
    const Delivery d = delegate.wait();
    EXPECT_TRUE(d.response.isNil());
    EXPECT_EQ(d.userInfo["netError"], Value(u"网络错误"));
}
