/*
 * Asks the shared controller manager for screens by class name and checks where each one lands:
 * presented alone, presented inside a navigation controller, pushed on a stack, or only handed
 * back. Parameters travel as a dictionary and are set on the new screen by key, with failed keys
 * recorded in events. The show type and the parent choose the route, and the pointer that comes
 * back is the screen or its wrapper depending on that route. Since the manager is one shared
 * object, the tests check its effect on the window, the stacks and the notices.
 */
#include "routing_fixture.h"

#include "ui/routing/LCControllerManager.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/tab_bar_controller.h"

namespace {

LCControllerManager &router()
{
    return LCControllerManager::sharedInstance();
}

// Type 10 returns the screen itself, while 11 and 12 return the navigation controller around it,
// so a caller must look inside the result of the latter two to reach the screen.
TEST_F(RoutingTest, PresentTypesAnswerTheControllerOrItsWrapper)
{
    auto *alone = router().show(QStringLiteral("RoutedScreen"), {}, nullptr, 10);
    ASSERT_NE(dynamic_cast<RoutedScreen *>(alone), nullptr);
    EXPECT_EQ(top(), alone);
    EXPECT_EQ(alone->modalPresentationStyle(), kit::ModalPresentationStyle::FullScreen);
    // Closed without animation so that root is free to present the next controller.
    alone->dismissViewController(false);

    auto *wrapped = router().show(QStringLiteral("RoutedScreen"), {}, nullptr, 11);
    auto *wrapper = dynamic_cast<kit::NavigationController *>(wrapped);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(wrapper->viewControllers().size(), 1u);
    EXPECT_NE(dynamic_cast<RoutedScreen *>(wrapper->topViewController()), nullptr);
    // Type 11 adds no button to close the screen, so the test has to dismiss the wrapper itself.
    EXPECT_TRUE(wrapper->topViewController()->navigationItem()->leftBarButtonItems().empty());
    EXPECT_EQ(root->presentedViewController(), wrapper);
    wrapper->dismissViewController(false);

    // A style among the parameters lands on the screen; the wrapper keeps the default.
    auto *styled = dynamic_cast<kit::NavigationController *>(
        router().show(QStringLiteral("RoutedScreen"),
                      {{QStringLiteral("modalPresentationStyle"), 2}}, nullptr, 12));
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->topViewController()->modalPresentationStyle(),
              kit::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(styled->modalPresentationStyle(), kit::ModalPresentationStyle::Automatic);
    const auto &left = styled->topViewController()->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 1u);
    // Type 12 puts one item on the left, and triggering it closes the whole wrapper, not just the
    // screen inside.
    left.front()->trigger();
    driver.waitForAnimations();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(RoutingTest, GetConfiguresWithoutShowing)
{
    // Two entries must fail: count is a number and cannot take nil, and noSuchKey matches no
    // property. The nil for url does arrive and leaves it null.
    const fnd::Dict params{{QStringLiteral("searchTextOutSide"), QStringLiteral("剑来")},
                           {QStringLiteral("url"), LCControllerParamNil::create()},
                           {QStringLiteral("count"), LCControllerParamNil::create()},
                           {QStringLiteral("cf_needreplacekeys"), QStringLiteral("url")},
                           {QStringLiteral("noSuchKey"), 1}};
    // The screen from get() never enters a stack, so the caller owns it and deletes it here.
    std::unique_ptr<kit::ViewController> made(router().get(
        fnd::Dict{{QStringLiteral("cf_controller_class"), QStringLiteral("RoutedScreen")},
                  {QStringLiteral("cf_controller_param"), params}}));
    auto *screen = dynamic_cast<RoutedScreen *>(made.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(top(), root);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(screen->searchTextOutSide, QStringLiteral("剑来"));
    EXPECT_TRUE(screen->url.isNull());
    // A number cannot be nil: it keeps its value, and the attempt is reported.
    EXPECT_EQ(screen->count, 7);
    EXPECT_EQ(events, (QStringList{QStringLiteral("kvoError RoutedScreen:count"),
                                   QStringLiteral("kvoError RoutedScreen:noSuchKey")}));
}

// A screen this version does not have opens nothing, and a show says so; get() only
// answers nothing, for its caller to decide.
TEST_F(RoutingTest, UnknownOrUnregisteredClassesOpenNothing)
{
    const QString notice = QStringLiteral("当前版本不支持/请升级到最新版本");
    // Three ways to name no screen: an empty name, a name nobody registered, and a real Qt class
    // that is no view controller.
    for (const QString &name :
         {QString(), QStringLiteral("NoSuchScreen"), QStringLiteral("QObject")}) {
        EXPECT_EQ(router().showParamsParent(name, {}, root), nullptr) << name.toStdString();
        EXPECT_EQ(driver.hudTexts(), QStringList{notice}) << name.toStdString();
        // The notice is cleared after each check because the next one expects an exact list; a
        // leftover would also make the get() check fail.
        driver.hideHuds();
        EXPECT_EQ(router().show(fnd::Dict{{QStringLiteral("cf_controller_class"), name},
                                          {QStringLiteral("cf_controller_showtype"), 10}}),
                  nullptr);
        EXPECT_EQ(driver.hudTexts(), QStringList{notice}) << name.toStdString();
        driver.hideHuds();
        EXPECT_EQ(router().get(name, {}), nullptr);
        EXPECT_TRUE(driver.hudTexts().isEmpty());
    }
    // A bare text is not a request, even when it names a class that can be shown; only the
    // dictionary form is taken.
    EXPECT_EQ(router().show(fnd::Value(QStringLiteral("RoutedScreen"))), nullptr);
    EXPECT_EQ(top(), root);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(RoutingTest, PushGoesToTheStackOfTheParentOrTheTopController)
{
    // In the dictionary form the parent travels as a handle made by controllerHandle().
    auto *pushed = router().show(fnd::Dict{
        {QStringLiteral("cf_controller_class"), QStringLiteral("RoutedScreen")},
        {QStringLiteral("cf_controller_parent"), LCControllerManager::controllerHandle(root)}});
    driver.waitForAnimations();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(nav->topViewController(), pushed);

    // A parent inside a tab bar does not push: the top controller's stack does.
    auto *tabbed = new kit::ViewController;
    auto *tabs = new kit::TabBarController;
    auto *other = new kit::NavigationController(new kit::ViewController);
    // The tabbed controller sits directly in the tab bar with no stack of its own, so the push has
    // to go to the stack in the first tab.
    tabs->setViewControllers({other, tabbed});
    window->setRootViewController(tabs);
    driver.waitForAnimations();
    auto *fromTab = router().showParamsParent(QStringLiteral("RoutedScreen"), {}, tabbed);
    driver.waitForAnimations();
    EXPECT_EQ(other->topViewController(), fromTab);
}

TEST_F(RoutingTest, WithoutAnyStackThePushIsPresentedWithABackButton)
{
    window->setRootViewController(new kit::ViewController);
    driver.waitForAnimations();
    kit::ViewController *plain = window->rootViewController();
    // Unlike types 11 and 12, this call returns the screen although a wrapper was made for it.
    auto *shown = router().showParamsParent(QStringLiteral("RoutedScreen"), {}, nullptr);
    driver.waitForAnimations();
    ASSERT_NE(shown, nullptr);
    auto *wrapper = dynamic_cast<kit::NavigationController *>(plain->presentedViewController());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->topViewController(), shown);
    const auto &left = shown->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 1u);
    left.front()->trigger();
    driver.waitForAnimations();
    EXPECT_EQ(plain->presentedViewController(), nullptr);
}

TEST_F(RoutingTest, BackButtonPopsTheTopStack)
{
    router().showParamsParent(QStringLiteral("RoutedScreen"), {}, root);
    driver.waitForAnimations();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    // The item is put on no bar, so the test owns it. With no controller given, triggering it
    // takes the top stack from two screens back to one.
    std::unique_ptr<kit::BarButtonItem> back(router().backBarButton(nullptr, {}));
    EXPECT_FALSE(back->image().isNull());
    back->trigger();
    driver.waitForAnimations();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

} // namespace
