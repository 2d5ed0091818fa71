/*
 * Base for the toolbox tests: it shows a root controller in a window, puts a manual clock in place
 * of the real one and gives access to the two shared tools.
 */
#pragma once
// A phone window with a navigation stack, animations off and a manual clock.

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/clock.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "support/event_loop.h"
#include "support/screen_window.h"

#include <gtest/gtest.h>

#include <memory>

class ToolboxUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new kit::ViewController;
        nav = testsupport::showInWindow(window, root, profile());
    }
    // The window goes first, then animations are waited for, so nothing is left running for the
    // next test. root and nav must not be used after this.
    void TearDown() override
    {
        window.reset();
        driver.waitForAnimations();
    }
    virtual kit::DeviceProfile profile() const { return kit::DeviceProfile::phone(); }

    // The HUDs laid over a view, oldest first.
    static std::vector<kit::Hud *> huds(kit::View *host)
    {
        std::vector<kit::Hud *> out;
        for (kit::View *v : host->subviews()) {
            // Hidden HUDs count too, as long as they are still subviews.
            if (auto *h = dynamic_cast<kit::Hud *>(v)) out.push_back(h);
        }
        return out;
    }

    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    LCCommonTool &commonTool = LCCommonTool::sharedInstance();
    fnd::ManualClock clock;
    // Declared after the clock it points to, so it is destroyed before it.
    fnd::ScopedClock scopedClock{&clock};
    std::unique_ptr<kit::Window> window;
    kit::ViewController *root = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
};
