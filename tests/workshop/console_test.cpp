// The request test console against a loopback site with a rule-based source: a search, then
// the detail of the first book found, then the chapter list prepared from that detail.

#include "workshop_fixture.h"

#include "screen_text.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/json.h"
#include "platform/kit/controls/text_input.h"
#include "workshop/console/ConfigJSNetTestCon.h"

namespace {

// In the order of the loopback search page. The names read from a result are compared with the
// whole list, so a changed order fails as well as a missing book.
const QStringList kBookNames{QStringLiteral("星辰之主"), QStringLiteral("长河落日"),
                             QStringLiteral("山海行记")};

QStringList names(const fnd::Value &list)
{
    QStringList out;
    for (const fnd::Value &book : list.array())
        out.append(book["bookName"].toString());
    return out;
}

} // namespace

// Holds one console at a time above one root controller. Consoles for different actions are linked
// only by the cache under kTestCacheType: a finished search leaves the book that the detail
// console opens with, and a finished detail leaves what the chapter list opens with.
class ConsoleTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // The current services are copied, changed and installed again, so only the merger is
        // replaced and what the base SetUp installed stays.
        workshop::WorkshopServices services = workshop::WorkshopServices::current();
        services.merger = &books;
        workshop::WorkshopServices::install(services);
        // The cache belongs to a shared instance and outlives a test. Left as it was, a console
        // could open with a book found by an earlier test.
        LCCommonTool::sharedInstance().clearCacheByType(LPNetTestCon::kTestCacheType, 0);
        site.server().Get("/book/101/", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body><h1>星辰之主</h1><p class='intro'>少年与星海。</p>"
                            "<p class='state'>连载</p></body></html>",
                            "text/html; charset=utf-8");
        });
        site.server().Get("/gone.html", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
        });
        ASSERT_TRUE(site.start());
        root = new LCViewControllerBase;
        nav = testsupport::showInWindow(window, root);
    }

    // The engine fills "%@keyWord" with the percent-encoded search word. Another page, such as
    // "/gone.html", gives a search that fails.
    fnd::Dict domSource(const QString &searchPage = QStringLiteral("/search.html?q=%@keyWord"))
    {
        fnd::Dict model = source("规则站", "text", site.baseUrl());
        model.set("httpHeaders", fnd::Dict{{"X-Probe", "p1"}});
        model.set("searchBook", fnd::Dict{{"actionID", "searchBook"},
                                          {"parserID", "DOM"},
                                          {"responseFormatType", "html"},
                                          {"requestInfo", searchPage},
                                          {"list", "//div[@class='book']"},
                                          {"bookName", "//h3/a/text()"},
                                          {"author", "//p[@class='author']/span/text()"},
                                          {"detailUrl", "//h3/a/@href"}});
        // "%@result" takes the address from the book itself: with a detailUrl of "/book/101/" the
        // detail run asks the site for that page.
        model.set("bookDetail", fnd::Dict{{"actionID", "bookDetail"},
                                          {"parserID", "DOM"},
                                          {"responseFormatType", "html"},
                                          {"requestInfo", "%@result"},
                                          {"desc", "//p[@class='intro']/text()"},
                                          {"status", "//p[@class='state']/text()"}});
        // These two actions have no rules. They exist so that a console can be opened on them and
        // its prepared parameters read; the tests here do not run them.
        model.set("chapterList", fnd::Dict{{"actionID", "chapterList"}, {"parserID", "DOM"}});
        model.set("chapterContent", fnd::Dict{{"actionID", "chapterContent"}, {"parserID", "DOM"}});
        return model;
    }

    // Goes back to the root first, so every console starts from the same stack. The console
    // prepares its parameters as it opens, so a test that needs an earlier action's result must
    // run that action before this call.
    ConfigJSNetTestCon *open(const fnd::Dict &model, const QString &action)
    {
        nav->popToRootViewController(false);
        driver.waitForAnimations();
        console = ConfigJSNetTestCon::open(root, model, action);
        driver.waitForAnimations();
        return console;
    }

    // Waits for the end of the run, whether it succeeded or failed; the caller has to look at the
    // pages to tell which.
    void run(bool useCache = false)
    {
        useCache ? console->onStartEventWithCache() : console->onStartEventNoCache();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !console->isRunning(); }, 20000));
    }

    fnd::Value params() const { return fnd::json::parse(console->tvParserParams()->text()); }
    // The numbers follow the page switcher: 0 parameters, 1 raw reply, 2 processed result, 3
    // headers. There is no range check, so i must be 0 to 3.
    QString page(int i) const
    {
        const kit::TextView *pages[] = {console->tvParserParams(), console->tvResponseString(),
                                        console->tvResponseProcess(), console->tvReqResHeaders()};
        return pages[i]->text();
    }

    testsupport::LoopbackServer site{QStringLiteral("search_three_books")};
    LCViewControllerBase *root = nullptr;
    ConfigJSNetTestCon *console = nullptr;
};

TEST_F(ConsoleTest, ASearchFeedsTheDetailTestWhichFeedsTheChapterList)
{
    fnd::Dict model = domSource();
    // Opened from the search rules, whose title names the back button.
    root->setTitle("搜索配置");
    open(model, "searchBook");
    EXPECT_EQ(params(),
              fnd::Value(fnd::Dict{{"keyWord", "都市"}, {"pageIndex", 1}, {"offset", 0}}));
    // The mark shows in the test's own model because the nested dictionary is shared with the
    // console, not copied.
    EXPECT_EQ(model["searchBook"]["validConfig"], fnd::Value(""))
        << "a configuration under test counts as usable";
    run();
    // A finished search turns to the result page by itself.
    EXPECT_EQ(console->segment()->selectedSegmentIndex(), 2);
    EXPECT_EQ(names(fnd::json::parse(page(2))["list"]), kBookNames);
    EXPECT_TRUE(page(1).contains("<div class=\"book\">")) << "the raw reply";
    // The word's UTF-8 bytes, percent-encoded: E9 83 BD for "都" and E5 B8 82 for "市".
    const QString address = site.url("/search.html?q=%E9%83%BD%E5%B8%82");
    for (const QString &part :
         {QStringLiteral("params.responseUrl(last):\n") + address,
          QStringLiteral("原始请求:\nGET ") + address, QStringLiteral("当前请求:\nGET ") + address,
          QStringLiteral("X-Probe: p1"), QStringLiteral("响应结果:\nHTTP 200"),
          QStringLiteral("Content-Type: text/html")})
        EXPECT_TRUE(page(3).contains(part)) << part.toStdString() << "\n" << page(3).toStdString();
    for (int i = 0; i < 4; ++i) {
        // Taps the middle of segment i: with four segments that is (i + 0.5) / 4 of the width, so
        // 0.125 for the first and 0.875 for the last.
        driver.tap(console->segment(), QPointF(console->segment()->bounds().width() * (i + 0.5) / 4,
                                               console->segment()->bounds().height() / 2));
        driver.waitForAnimations();
        ASSERT_EQ(console->segment()->selectedSegmentIndex(), i);
        // The back button, the page switcher and "请求" side by side on the bar.
        EXPECT_EQ(screentext::unreadableTexts(window.get()), "") << "page " << i;
        ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("console_%1.png").arg(i))));
    }

    open(model, "bookDetail");
    const fnd::Value found = params()["queryInfo"];
    EXPECT_EQ(found["bookName"], fnd::Value("星辰之主")) << "the first book found";
    EXPECT_EQ(found["detailUrl"], fnd::Value("/book/101/"));
    run();
    EXPECT_EQ(site.hits("/book/101/"), 1);
    const fnd::Value detail = fnd::json::parse(page(2));
    // The detail rules read only desc and status, so the name can only have come from the search
    // result.
    EXPECT_EQ(detail["bookName"], fnd::Value("星辰之主")) << page(2).toStdString();
    EXPECT_EQ(detail["desc"], fnd::Value("少年与星海。"));

    open(model, "chapterList");
    EXPECT_EQ(params()["queryInfo"]["desc"], fnd::Value("少年与星海。"))
        << "the chapter list starts from the found book merged with its detail";
    // The author is known from the search alone and desc from the detail alone; finding both
    // together proves the merge.
    EXPECT_EQ(params()["queryInfo"]["author"], fnd::Value("青山"));

    // A new search makes the old detail unavailable.
    open(model, "searchBook");
    run();
    open(model, "chapterList");
    // The book is the same, yet desc is nil: the chapter list has gone back to the plain search
    // result and does not reuse the detail of the earlier search.
    EXPECT_EQ(params()["queryInfo"]["bookName"], fnd::Value("星辰之主"));
    EXPECT_TRUE(params()["queryInfo"]["desc"].isNil());
}

TEST_F(ConsoleTest, ParametersAreCheckedAndKeptAndAFailureIsShownNotRemembered)
{
    fnd::Dict model = domSource();
    open(model, "searchBook");
    // Without quotes this is not JSON. The run is refused before any request, so isRunning can be
    // checked at once.
    console->tvParserParams()->setText("{keyWord: 都市}");
    console->onStartEventNoCache();
    EXPECT_FALSE(console->isRunning());
    EXPECT_EQ(driver.hudTexts(),
              QStringList{"主配置参数格式错误/应该是双引号冲突，参数需为js对象格式，也可为空"});
    EXPECT_EQ(site.totalHits(), 0);
    driver.hideHuds();

    // Curly quotes are accepted: the run turns them into straight ones and writes the corrected
    // text back to the page.
    console->tvParserParams()->setText(QStringLiteral("{“keyWord”: “山海”}"));
    run();
    EXPECT_EQ(console->tvParserParams()->text(), QStringLiteral("{\"keyWord\": \"山海\"}"));
    EXPECT_EQ(site.hits("/search.html"), 1);
    // An emptied page sends the last run's parameters again, without the addresses the
    // engine noted in them.
    console->tvParserParams()->setText("");
    run();
    // One address must be followed directly by the line breaks that end the block, so a second
    // address left over from the previous run would break the match.
    EXPECT_TRUE(page(3).contains("params.requestUrls(contain skipUrls):\n" +
                                 site.url("/search.html?q=%E5%B1%B1%E6%B5%B7") + "\n\n\n"))
        << page(3).toStdString();

    // The runs above left a search result behind. It is cleared so that the nil entry expected
    // below can only mean that the failed run stored nothing.
    LCCommonTool::sharedInstance().clearCacheByType(LPNetTestCon::kTestCacheType, 0);
    fnd::Dict broken = domSource("/gone.html");
    open(broken, "searchBook");
    run();
    EXPECT_FALSE(page(2).isEmpty()) << "the engine's error text";
    EXPECT_FALSE(page(1).isEmpty()) << "the network error";
    EXPECT_TRUE(LCCommonTool::sharedInstance()
                    .getCacheByType(LPNetTestCon::kTestCacheType, "searchBook")
                    .isNil());

    // No chapter list has been run, so opening alone brings up the message; no run is started.
    open(model, "chapterContent");
    EXPECT_EQ(driver.hudTexts(), QStringList{"无测试资源/请先去‘章节列表’测试请求生成测试数据，\n"
                                             "或者你也可以手动输入参数来生成测试数据。"});
}
