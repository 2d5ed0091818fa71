/*
 * Exercises the check that looks for dead sources, first through its static judgements and then as
 * a shown screen against a loopback HTTP server. The two CheckReasons tables hand failureReason
 * and siteAnswered the engine's userInfo directly, so they need neither window nor server.
 * CheckTest stores sources with search rules, pushes the screen, taps its buttons and compares the
 * rows, the server's hit counts and a reopened store. A test there adds its sources before it
 * shows the check, and shows the check before it starts it.
 */
#include "workshop_fixture.h"

#include "screen_text.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/net/http_types.h"
#include "workshop/check/ConfigSourceCheckVC.h"

class CheckTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // The route is a regular expression for a single digit: "/s1.json" matches and "/s12.json"
        // does not.
        site.server().Get(R"(/s\d\.json)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"books":[{"name":"书一","author":"甲"}]})", "application/json");
        });
        site.server().Get("/broken.json", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
        });
        site.server().Get("/empty.json", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"books":[]})", "application/json");
        });
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // to search a site that is not listening.
        ASSERT_TRUE(site.start());
    }
    // A request the check left hanging ends with the site.
    void TearDown() override
    {
        site.stop();
        WorkshopTest::TearDown();
    }

    // Builds a source whose search reads JSON: "books" names the array, "name" and "author" the
    // fields of its entries. The path may also be a full address, which then takes the place of
    // the site's own; a test uses that to get a refused connection. A weight below 1 keeps the
    // check from searching the source at all.
    fnd::Dict searching(const QString &name, const QString &path, int weight = 5)
    {
        fnd::Dict model = source(name, "text", site.baseUrl(), true, weight);
        model.set("searchBook", fnd::Dict{{"validConfig", 1},
                                          {"actionID", "searchBook"},
                                          {"parserID", "DOM"},
                                          {"responseFormatType", "json"},
                                          {"host", site.baseUrl()},
                                          {"requestInfo", path},
                                          {"list", "books"},
                                          {"bookName", "name"},
                                          {"author", "author"}});
        return model;
    }

    // Puts a new root controller in the window and pushes the check onto it, so a stack of one
    // controller later means that the check has closed.
    ConfigSourceCheckVC *showCheck(const QStringList &names)
    {
        check = ConfigSourceCheckVC::create();
        check->setSourceNames(names);
        nav = testsupport::showInWindow(window, new LCViewControllerBase);
        nav->pushViewController(check, false);
        driver.waitForAnimations();
        return check;
    }

    // Taps "开始" and waits for the results.
    void runCheck()
    {
        tapButton("开始");
        // A timeout here returns from runCheck alone, because ASSERT does not end the calling
        // test; the caller's own expectations then fail on an unfinished check.
        ASSERT_TRUE(testsupport::waitUntil([&] { return check->isFinished(); }, 30000));
        driver.waitForAnimations();
    }
    // The row is the name's place in the screen's own list, so it stays right after another row
    // was removed. The row is scrolled to before its cell is asked for, and a caller must expect a
    // null cell.
    kit::TableViewCell *rowOf(const QString &name)
    {
        const int row = int(check->sourceNames().indexOf(name));
        check->tableView()->scrollToRowAtIndexPath({0, row}, kit::ScrollPosition::Middle, false);
        driver.waitForAnimations();
        return check->tableView()->cellForRowAtIndexPath({0, row});
    }

    testsupport::LoopbackServer site;
    // The screen of the latest showCheck call, null before the first one; runCheck and rowOf use
    // it without a test for null.
    ConfigSourceCheckVC *check = nullptr;
};

TEST(CheckReasons, WhatTheEngineSaysBecomesTheRowsReason)
{
    struct Case
    {
        const char *what;
        fnd::Dict userInfo;
        QString reason;
    };
    // The timeout loses its closing full stop, from "请求超时。" to "请求超时". "无内容2" is replaced by
    // readable words, while a rule error is shown as it stands.
    const Case cases[] = {
        {"a status", {{"netError", net::statusErrorText(503)}, {"success", 0}}, "HTTP 503"},
        {"a timeout", {{"netError", "请求超时。"}, {"success", 0}}, "请求超时"},
        {"a reply that could not be read",
         {{"success", 0}, {"configError", "无内容2"}},
         "回复无法读取"},
        {"rules that read nothing",
         {{"success", 0}, {"configError", "列表规则出错"}},
         "列表规则出错"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConfigSourceCheckVC::failureReason(c.userInfo), c.reason) << c.what;
}

// A working site is one that answered: with books, or with a reply in which the rules found
// none. No reply, an unreadable one or rules that broke on it is a failing site.
TEST(CheckReasons, ASiteThatAnsweredPassesWithOrWithoutBooks)
{
    const fnd::Value books = fnd::Dict{{"list", fnd::Array{fnd::Dict{{"bookName", "书一"}}}}};
    // An empty response does not decide by itself: with "无内容3" the site counts as having answered,
    // with "无内容2" it does not. Silence, an empty response with no error text, is a failure too.
    const struct
    {
        const char *what;
        fnd::Value response;
        fnd::Dict userInfo;
        bool answered;
    } cases[] = {
        {"books", books, {{"success", 1}}, true},
        {"no book for the words", {}, {{"success", 0}, {"configError", "无内容3"}}, true},
        {"a status",
         {},
         {{"netError", net::statusErrorText(500)}, {"success", 0}, {"configError", "无内容1"}},
         false},
        {"a refused connection",
         {},
         {{"netError", "未能连接到服务器。"}, {"success", 0}, {"configError", "无内容1"}},
         false},
        {"an unreadable reply", {}, {{"success", 0}, {"configError", "无内容2"}}, false},
        {"rules that broke", {}, {{"success", 0}, {"configError", "列表规则出错"}}, false},
        {"nothing said", {}, {{"success", 0}}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConfigSourceCheckVC::siteAnswered(c.response, c.userInfo), c.answered) << c.what;
}

// A site that answers passes whether or not it has a book for the test words; one that
// answers 500 or refuses the connection fails. Both failures are chosen, and the person keeps
// one out before disabling.
TEST_F(CheckTest, OnlySitesWithoutAReplyFailAndOnlyTheChosenFailuresAreDisabled)
{
    // The last source's full address leads past the loopback site to port 1, where nothing is
    // expected to listen, so its connection is refused.
    add(fnd::Dict{{"好一", searching("好一", "/s1.json")},
                  {"坏站", searching("坏站", "/broken.json")},
                  {"空一", searching("空一", "/empty.json")},
                  {"拒绝", searching("拒绝", "http://127.0.0.1:1/s1.json")}});
    showCheck({"好一", "坏站", "空一", "拒绝"});
    EXPECT_EQ(check->title(), "检测站点(4)");
    runCheck();
    EXPECT_EQ(check->chosenNames(), (QStringList{"坏站", "拒绝"}))
        << "every failure chosen at first, and only the failures";
    EXPECT_EQ(site.hits("/s1.json"), 1) << "a source passes at its first answer";
    EXPECT_EQ(site.hits("/empty.json"), 1) << "an answer without books is an answer";
    EXPECT_EQ(site.hits("/broken.json"), 6) << "three searches, each tried twice";
    const std::pair<const char *, const char *> results[] = {
        {"好一", "可用"}, {"坏站", "HTTP 500"}, {"空一", "可用"}, {"拒绝", "未能连接到服务器"}};
    for (const auto &[name, result] : results) {
        kit::TableViewCell *cell = rowOf(name);
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_EQ(cell->detailTextLabel()->text(), result) << name;
        // QString makes this a comparison of text; two const char pointers would be compared by
        // address. The accessory belongs to rows that can be chosen, hence to the failed ones
        // only.
        EXPECT_EQ(cell->accessoryView() != nullptr, QString(result) != "可用") << name;
    }
    // The button carries the number of chosen rows: 2 here, and 1 once "拒绝" has been tapped off.
    EXPECT_TRUE(screentext::shownTexts(window.get()).contains("禁用站点(2)"));

    driver.tap(rowOf("拒绝"));
    EXPECT_EQ(check->chosenNames(), (QStringList{"坏站"}));
    driver.tap(rowOf("空一"));
    EXPECT_EQ(check->chosenNames(), (QStringList{"坏站"})) << "a working source is no choice";
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_check_results.png")));

    // The clock is moved on before the change, so that the new change time can come out later than
    // the one noted here.
    const double before = store->lastChangeTime();
    clock.advance(5);
    tapButton("禁用站点(1)");
    EXPECT_GT(store->lastChangeTime(), before);
    // Failing is not enough to be disabled: "拒绝" failed as well but was tapped off, so only "坏站"
    // reads back as disabled.
    const fnd::Dict reread = reopenedStore()->dicModelList();
    for (const auto &[name, enabled] :
         {std::pair{"好一", true}, {"坏站", false}, {"空一", true}, {"拒绝", true}})
        EXPECT_EQ(reread.value(name)["enable"].toBool(), enabled) << name;
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(nav->isToolbarHidden());
}

// "轻" fails for its weight of 0 and "空" for having no search rules, both before a request is made.
// "留" is swiped off the list before the start, which takes it out of the check but not out of the
// store.
TEST_F(CheckTest, SourcesWithoutTestsFailWithoutAQueryAndARemovedRowIsLeftOut)
{
    add(fnd::Dict{{"轻", searching("轻", "/s1.json", 0)},
                  {"空", source("空", "text", site.baseUrl())},
                  {"留", searching("留", "/broken.json")}});
    showCheck({"轻", "空", "留"});
    swipeOpen(check->tableView(), {0, 2});
    tapButton("删除");
    EXPECT_EQ(check->title(), "检测站点(2)");
    runCheck();
    EXPECT_EQ(check->chosenNames(), (QStringList{"轻", "空"}));
    EXPECT_EQ(check->resultText("轻"), "权重小于1，未检测");
    EXPECT_EQ(check->resultText("空"), "没有可用的搜索或分类配置");
    // This covers the removed row too: had "留" stayed in the check, its "/broken.json" would have
    // been asked for.
    EXPECT_EQ(site.totalHits(), 0);
    tapButton("删除站点(2)");
    EXPECT_EQ(store->dicModelList().keys(), QStringList{"留"});
    EXPECT_EQ(reopenedStore()->dicModelList().keys(), QStringList{"留"});

    // Without names the check must still reach its finished state, or runCheck would time out.
    // Nothing is chosen then, so the button is disabled and "不处理" is the way out.
    showCheck({});
    runCheck();
    EXPECT_TRUE(screentext::shownTexts(window.get()).contains("找到0个失效站点"));
    EXPECT_FALSE(shownButton("禁用站点(0)")->isEnabled());
    tapButton("不处理");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(store->dicModelList().keys(), QStringList{"留"});
}

// Going back during a check ends it with what was found so far; leaving then changes nothing.
TEST_F(CheckTest, BackDuringTheCheckShowsTheFailuresSoFar)
{
    site.addHangingPage("/hang.json");
    add(fnd::Dict{{"坏站", searching("坏站", "/broken.json")},
                  {"慢", searching("慢", "/hang.json")}});
    showCheck({"坏站", "慢"});
    tapButton("开始");
    // Sources are checked in list order, so once the hanging page has been asked for, "坏站" already
    // has its result and "慢" is the one under way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return site.hangingPageStarted(); }, 30000));
    // The first tap on back ends the check and keeps the screen; the same tap further down leaves
    // it.
    driver.tap(check->navigationItem()->leftBarButtonItems().front()->view());
    driver.waitForAnimations();
    ASSERT_TRUE(check->isFinished());
    EXPECT_EQ(check->chosenNames(), QStringList{"坏站"});
    // The interrupted source has no result, so it counts neither as working nor as failed.
    EXPECT_EQ(check->resultText("慢"), "");
    driver.tap(check->navigationItem()->leftBarButtonItems().front()->view());
    driver.waitForAnimations();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(reopenedStore()->dicModelList().value("坏站")["enable"].toBool());
}

TEST_F(CheckTest, TheHudFollowsTheSourceUnderTestAtMostEveryTenthOfASecond)
{
    site.addHangingPage("/hang.json");
    add(fnd::Dict{{"快", searching("快", "/s1.json")}, {"慢", searching("慢", "/hang.json")}});
    showCheck({"快", "慢"});
    tapButton("开始");
    // Walks the window's views depth first. The inner function is a std::function because a plain
    // lambda cannot call itself by name. Each call searches anew, so no pointer to an earlier HUD
    // is kept.
    auto hud = [&]() -> kit::Hud * {
        std::function<kit::Hud *(kit::View *)> find = [&](kit::View *view) -> kit::Hud * {
            if (auto *found = dynamic_cast<kit::Hud *>(view)) return found;
            for (kit::View *child : view->subviews())
                if (kit::Hud *found = find(child)) return found;
            return nullptr;
        };
        return find(window.get());
    };
    ASSERT_NE(hud(), nullptr);
    EXPECT_EQ(hud()->labelText(), "1/2");
    EXPECT_EQ(hud()->detailsText(), "快");
    // The second source is asked at once; the HUD shows it when the tenth of a second is up.
    ASSERT_TRUE(testsupport::waitUntil([&] { return site.hangingPageStarted(); }));
    EXPECT_EQ(hud()->labelText(), "1/2");
    // The clock moves by exactly the interval, and the events are drained so that the update can
    // run before the labels are read.
    clock.advance(0.1);
    testsupport::drainEvents();
    EXPECT_EQ(hud()->labelText(), "2/2");
    EXPECT_EQ(hud()->detailsText(), "慢");
    // Ends the check while "慢" is still waiting for its reply, before the fixture takes the site
    // down.
    check->onBackEvent();
}
