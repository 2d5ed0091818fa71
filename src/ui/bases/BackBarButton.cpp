/*
 * Hands the action to the router and returns the back button it makes.
 */
#include "ui/bases/BackBarButton.h"

#include "ui/routing/LCControllerManager.h"

namespace ui {

kit::BarButtonItem *backBarButton(std::function<void()> action)
{
    return LCControllerManager::sharedInstance().backBarButton(nullptr, std::move(action));
}

} // namespace ui
