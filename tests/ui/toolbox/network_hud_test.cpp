// The app's HUD operations behind the engine's loading indicator and tips.

#include "ui/toolbox/InterfaceToolHud.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace {

// Counts only HUDs that are still showing, so one that is hidden but not yet removed from its host
// is left out.
std::vector<kit::Hud *> huds(kit::View *host)
{
    std::vector<kit::Hud *> out;
    for (kit::View *v : host->subviews()) {
        if (auto *h = dynamic_cast<kit::Hud *>(v); h && h->isShowing()) out.push_back(h);
    }
    return out;
}

} // namespace

// Builds its own window because the two operations use different hosts: the loading indicator lies
// on the window itself, a tip on the view of the visible controller.
TEST(ToolboxHud, IndicatorOnTheKeyWindowAndWarningTips)
{
    kit::setAnimationsEnabled(false);
    kit::Window window(kit::DeviceProfile::phone());
    auto *screen = new kit::ViewController;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    InterfaceToolHud hud;

    // The returned object identifies this indicator and has to be handed back to hideLoading.
    const fnd::ObjectPtr dimmed = hud.showLoading(QStringLiteral("加载中"), true);
    ASSERT_EQ(huds(&window).size(), 1u);
    kit::Hud *shown = huds(&window).front();
    EXPECT_EQ(shown->labelText(), QStringLiteral("加载中"));
    // Alpha 26 of 255 is about 0.1, a light dimming over black.
    EXPECT_EQ(shown->backgroundColor(), QColor(0, 0, 0, 26));
    EXPECT_TRUE(shown->userInteractionEnabled()) << "a dimmed indicator takes the touches";
    hud.hideLoading(dimmed);
    testsupport::drainEvents();
    EXPECT_TRUE(huds(&window).empty());

    // Tips go on the visible screen.
    hud.showTip(QStringLiteral("加载失败"), QString());
    // The earlier indicator lay on the window, so this list holds nothing but the tip.
    ASSERT_EQ(huds(screen->view()).size(), 1u);
    kit::Hud *tip = huds(screen->view()).front();
    EXPECT_EQ(tip->mode(), kit::Hud::CustomView);
    EXPECT_EQ(tip->labelText(), QStringLiteral("加载失败"));
    EXPECT_EQ(tip->detailsText(), QString());
}
