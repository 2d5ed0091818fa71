#include "workshop_fixture.h"

#include "platform/kit/alert_controller.h"
#include "platform/kit/hud.h"
#include "workshop/check/ConfigSourceCheckVC.h"

class CheckTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        site.server().Get(R"(/s\d\.json)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"books":[{"name":"书一","author":"甲"}]})", "application/json");
        });
        site.server().Get("/broken.json", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
        });
        ASSERT_TRUE(site.start());
    }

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

    ConfigSourceCheckVC *showCheck(const QStringList &names)
    {
        check = ConfigSourceCheckVC::create();
        check->setSourceNames(names);
        nav = testsupport::showInWindow(window, new LCViewControllerBase);
        nav->pushViewController(check, false);
        driver.waitForAnimations();
        return check;
    }

    testsupport::LoopbackServer site;
    ConfigSourceCheckVC *check = nullptr;
};

TEST_F(CheckTest, OneBrokenSourceOfFourIsFoundAndDisablingSavesTheStore)
{
    add(fnd::Dict{{"好一", searching("好一", "/s1.json")},
                  {"好二", searching("好二", "/s2.json")},
                  {"好三", searching("好三", "/s3.json")},
                  {"坏站", searching("坏站", "/broken.json")}});
    showCheck({"好一", "坏站", "好二", "好三"});
    EXPECT_EQ(check->title(), "检测站点(4)");
    check->onBeginEvent();
    ASSERT_TRUE(testsupport::waitUntil([&] { return driver.topAlert() != nullptr; }, 30000));
    EXPECT_EQ(driver.topAlert()->title(), "找到1个失效站点");
    EXPECT_EQ(driver.topAlert()->message(), "坏站");
    for (const char *path : {"/s1.json", "/s2.json", "/s3.json"})
        EXPECT_EQ(site.hits(path), 1) << path << ": a source passes at its first answer";
    // Three searches, each tried twice.
    EXPECT_EQ(site.hits("/broken.json"), 6);
    const double before = store->lastChangeTime();
    clock.advance(5);
    driver.answerAlert("禁用站点");
    driver.waitForAnimations();
    EXPECT_GT(store->lastChangeTime(), before);
    EXPECT_FALSE(reopenedStore()->dicModelList().value("坏站")["enable"].toBool());
    EXPECT_TRUE(reopenedStore()->dicModelList().value("好一")["enable"].toBool());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(CheckTest, SourcesWithoutTestsFailWithoutAQueryAndARemovedRowIsLeftOut)
{
    add(fnd::Dict{{"轻", searching("轻", "/s1.json", 0)},
                  {"空", source("空", "text", site.baseUrl())},
                  {"留", searching("留", "/broken.json")}});
    showCheck({"轻", "空", "留"});
    check->tableViewEditActionsForRowAtIndexPath(check->tableView(), {0, 2})[0].handler({0, 2});
    EXPECT_EQ(check->title(), "检测站点(2)");
    check->onBeginEvent();
    ASSERT_TRUE(testsupport::waitUntil([&] { return driver.topAlert() != nullptr; }));
    EXPECT_EQ(driver.topAlert()->title(), "找到2个失效站点");
    EXPECT_EQ(site.totalHits(), 0);
    driver.answerAlert("不处理");
    driver.waitForAnimations();
    EXPECT_EQ(store->dicModelList().size(), 3);
    EXPECT_TRUE(store->dicModelList().value("轻")["enable"].toBool());

    showCheck({});
    check->onBeginEvent();
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), "找到0个失效站点");
    driver.answerAlert("不处理");
}

TEST_F(CheckTest, TheHudFollowsTheSourceUnderTestAtMostEveryTenthOfASecond)
{
    site.addHangingPage("/hang.json");
    add(fnd::Dict{{"快", searching("快", "/s1.json")}, {"慢", searching("慢", "/hang.json")}});
    showCheck({"快", "慢"});
    check->onBeginEvent();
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
    clock.advance(0.1);
    testsupport::drainEvents();
    EXPECT_EQ(hud()->labelText(), "2/2");
    EXPECT_EQ(hud()->detailsText(), "慢");
    check->onBackEvent();
}
