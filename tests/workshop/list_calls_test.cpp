// The list's operations without a control of their own, called by configured action items by
// name, and the left button of the list while the configuration is in its sync state.

#include "workshop_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "workshop/check/ConfigSourceCheckVC.h"

#include <QFile>

#include <functional>

// Each row of the table names an operation, the parameters it gets and a check that it really ran.
// All rows go through the same loop, which builds a fresh window and store for each of them, so
// the rows don't depend on their order.
TEST_F(WorkshopTest, EveryBulkOperationCanBeCalledByAnActionItem)
{
    struct Case
    {
        const char *selector;
        fnd::Value params;
        bool editing; // with the first text row selected
        // Evaluated after the call with the list still in its window, so it can look at the open
        // alert, the top screen, the store or the file written.
        std::function<bool()> done;
    };
    const QString share = LCCommonTool::sharedInstance().cacheDirPath() + "/mulShare.qbs";
    // Builds a check for the alert on top. A null message, as onResetEvent passes, compares the
    // title alone.
    const auto asks = [this](const char *title, const QString &message) {
        return [this, title, message] {
            return driver.topAlert() && driver.topAlert()->title() == title &&
                   (message.isNull() || driver.topAlert()->message() == message);
        };
    };
    const Case cases[] = {
        {"onSourceCheckEvent",
         {},
         false,
         [this] { return dynamic_cast<ConfigSourceCheckVC *>(nav->topViewController()); }},
        {"onDeleteDisableEvent", {}, false, asks("删除确认", "删除被禁用或权重小于1的站点\n(1个)")},
        {"onDeleteSelectEvent", {}, true, asks("删除确认", "删除被选中站点(1个)")},
        {"onFanzhuanEvent",
         {},
         false,
         [this] { return store->dicModelList().value("源00")["enable"] == fnd::Value(0); }},
        {"onExportEvent", {}, true, [share] { return QFile::exists(share); }},
        {"onResetEvent", {}, false, asks("全部删除", QString())},
        {"newModel:", fnd::Array{"JS"}, false, [] { return !EditorStandIn::opened().isEmpty(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        // The window goes before the store is refilled, so no list from the previous case is open
        // over the new sources. The opened editors and the share file would otherwise carry over
        // and let a later case pass on an old result.
        window.reset();
        driver.waitForAnimations();
        EditorStandIn::opened().clear();
        QFile::remove(share);
        store->reset();
        addTwelve();
        // The one disabled source, which gives onDeleteDisableEvent its count of 1; its weight of
        // 5 would not.
        add(fnd::Dict{{"off", source("off", "text", "https://off.example", false, 5)}});
        showList();
        if (c.editing) {
            list->onChangeEditStatus();
            list->tableView()->selectRowAtIndexPath({1, 0}, false, kit::ScrollPosition::None);
        }
        fnd::Dict item{{"cf_selectorname", QString::fromLatin1(c.selector)}};
        // Only newModel: has parameters; for the other rows the key is left out rather than set to
        // nil.
        if (!c.params.isNil()) item.set("cf_params", c.params);
        actions.openQuorvelConfigOutSide(item, list);
        driver.waitForAnimations();
        EXPECT_TRUE(c.done()) << driver.hudTexts().join(" | ").toStdString();
        // Alerts are cancelled until none is left, so that nothing is deleted and the next case
        // starts without one.
        while (driver.topAlert())
            driver.answerAlert("取消");
    }
}

TEST_F(WorkshopTest, InTheSyncStateTheLeftButtonOpensTheLocalBooks)
{
    kit::Registry::shared().registerController(QStringLiteral("LocalBookListVC"), [] {
        LCViewControllerBase *local = LCViewControllerBase::create();
        local->setTitle(QStringLiteral("本地资源列表"));
        return local;
    });
    // The list reads its state from the installed configuration, so a second configuration with
    // inSynchronize set is updated and installed before the list is built.
    testsupport::AppServices::setConfig(fnd::Dict{{"inSynchronize", true}});
    LCLocalConfigBase gated(services.client, *services.device);
    gated.updateConfig(QString(), true);
    ASSERT_TRUE(gated.inSynchronize());
    ui::UiServices::install(
        {&gated, services.settings.get(), services.device.get(), &actions, nullptr, nullptr});
    addTwelve();
    showList();
    ASSERT_EQ(list->navigationItem()->leftBarButtonItems().size(), 1u);
    kit::BarButtonItem *local = list->navigationItem()->leftBarButtonItems().front();
    EXPECT_EQ(local->title(), "Local");
    ASSERT_NE(local->view(), nullptr);
    driver.tap(local->view());
    driver.waitForAnimations();
    // The list must stay at the bottom of the stack with the local books on top of it: two
    // controllers, not one.
    ASSERT_EQ(nav->viewControllers().size(), 2u) << "the list closed";
    EXPECT_EQ(nav->viewControllers().front(), list);
    EXPECT_EQ(nav->topViewController()->title(), "本地资源列表");
}
