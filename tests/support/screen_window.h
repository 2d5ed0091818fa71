#pragma once
// The window screens' tests show their screens in: the device profile made current (the phone
// unless given), animations off, a navigation stack over the root, shown and settled.
// Link with the kit (quorvel_kit).

#include "platform/kit/testing/test_driver.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/window.h"

#include <memory>

namespace testsupport {

// Makes `window` anew for `profile` with a navigation stack over `root` and returns the stack.
inline kit::NavigationController *
showInWindow(std::unique_ptr<kit::Window> &window, kit::ViewController *root,
             const kit::DeviceProfile &profile = kit::DeviceProfile::phone())
{
    kit::setAnimationsEnabled(false);
    kit::DeviceProfile::setCurrent(profile);
    window = std::make_unique<kit::Window>(profile);
    auto *nav = new kit::NavigationController(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    kit::Driver(window.get()).waitForAnimations();
    return nav;
}

} // namespace testsupport
