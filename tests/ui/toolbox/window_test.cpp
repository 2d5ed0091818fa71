/*
 * Checks how the tool finds the key window, its root controller and the controller on top, first
 * for a plain navigation stack and then through nested containers.
 */
#include "toolbox_ui_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/tab_bar_controller.h"

namespace {

using WindowLookupTest = ToolboxUiTest;

TEST_F(WindowLookupTest, KeyWindowAndRoot)
{
    EXPECT_EQ(tool.keyWindow(), window.get());
    EXPECT_EQ(tool.rootViewController(), nav);
    EXPECT_EQ(tool.topViewController(), root);
    // Starting the search from a null controller gives null and does not fall back to the key
    // window.
    EXPECT_EQ(tool.topViewController(nullptr), nullptr);
}

TEST_F(WindowLookupTest, TopDescendsThroughPresentedTabsAndNavigationStacks)
{
    auto *first = new kit::ViewController;
    auto *inner = new kit::ViewController;
    auto *innerTop = new kit::ViewController;
    auto *innerNav = new kit::NavigationController(inner);
    innerNav->pushViewController(innerTop, false);
    auto *tabs = new kit::TabBarController;
    tabs->setViewControllers({first, innerNav});
    tabs->setSelectedIndex(1);
    root->presentViewController(tabs, true);
    // The path runs from root to the presented tabs, the selected tab's stack and its last
    // controller.
    EXPECT_EQ(tool.topViewController(), innerTop);

    auto *alert =
        new kit::AlertController(QStringLiteral("t"), QString(), kit::AlertController::Alert);
    innerTop->presentViewController(alert, true);
    EXPECT_EQ(tool.topViewController(), alert);
    // innerTop asked for the alert, yet the tab controller counts as its presenter.
    EXPECT_EQ(tool.topViewControllerNoAlertVC(), tabs) << "what presented the alert";
}

} // namespace
