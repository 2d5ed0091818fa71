/*
 * Finds the view controller that is currently on top, starting from the key window's root.
 * Containers are entered recursively through their top or selected child, and presented
 * controllers are followed from there until none is left. Without a window or a root controller
 * the answers are null.
 */
#include "ui/toolbox/LCInterfaceTool.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/tab_bar_controller.h"
#include "platform/kit/application/window.h"

kit::Window *LCInterfaceTool::keyWindow() const
{
    const auto windows = kit::Application::shared().windows();
    for (kit::Window *w : windows) {
        if (w->isKeyWindow()) return w;
    }
    // When no window is key, the first one stands in.
    return windows.empty() ? nullptr : windows.front();
}

kit::ViewController *LCInterfaceTool::rootViewController() const
{
    kit::Window *w = keyWindow();
    return w ? w->rootViewController() : nullptr;
}

kit::ViewController *LCInterfaceTool::topViewController(kit::ViewController *vc) const
{
    if (auto *nav = dynamic_cast<kit::NavigationController *>(vc)) {
        if (kit::ViewController *top = nav->topViewController()) return topViewController(top);
        return nav;
    }
    if (auto *tab = dynamic_cast<kit::TabBarController *>(vc)) {
        if (kit::ViewController *selected = tab->selectedViewController())
            return topViewController(selected);
        return tab;
    }
    return vc;
}

kit::ViewController *LCInterfaceTool::topViewController() const
{
    kit::ViewController *top = topViewController(rootViewController());
    // What is presented may itself be a container, so it is descended before the next one is
    // sought: a tab bar controller shown over the root leads to its selected child.
    while (top && top->presentedViewController())
        top = topViewController(top->presentedViewController());
    return top;
}

kit::ViewController *LCInterfaceTool::topViewControllerNoAlertVC() const
{
    kit::ViewController *top = topViewController();
    if (dynamic_cast<kit::AlertController *>(top)) return top->presentingViewController();
    return top;
}
