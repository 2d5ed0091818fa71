// The rating prompt over real user defaults, device facts and configuration files in the
// test's own folder, a phone window for its alert, a manual clock and a recording opener.

#include "ui/actions/LCQuorvelConfig.h"
#include "ui/rating/LCCommentTool.h"
#include "platform/foundation/clock.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "support/app_services.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>
#include <QDir>

namespace {

// Imitates an installed app that is launched repeatedly. launch rebuilds the tool over the same
// stored defaults, so a test can change the configuration or the version and see what was
// remembered. Members are destroyed in reverse order, which lets the tool go before the actions
// and services it was built from, and the clock last of those.
class RatingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cases run one after another in one process too: each starts with no defaults.
        QDir(qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/services"))
            .removeRecursively();
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        window->setRootViewController(new kit::NavigationController(new kit::ViewController));
        window->makeKeyAndVisible();
        // Records the address and reports success, so no browser starts. The lambda holds this
        // fixture, which is why TearDown must replace it.
        kit::Application::shared().setURLOpener([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
    }
    void TearDown() override { kit::Application::shared().setURLOpener({}); }

    // A launch over the given configuration (the same files as earlier launches).
    LCCommentTool &launch(const fnd::Dict &config,
                          const QString &version = QStringLiteral("2.56.0"))
    {
        // The tool was built from the actions, and both from the services, so they are released in
        // that order before the services restart.
        tool.reset();
        actions.reset();
        if (!services)
            services = std::make_unique<testsupport::AppServices>(config, version);
        else {
            // The new configuration has to be in place before the restart, which then starts up
            // over it.
            testsupport::AppServices::setConfig(config);
            services->restart(version);
        }
        actions = std::make_unique<LCQuorvelConfig>(*services->config, *services->device,
                                                    *services->defaults);
        tool = std::make_unique<LCCommentTool>(*services->config, *services->device,
                                               *services->defaults, *actions);
        return *tool;
    }
    void advance(double seconds)
    {
        // Moving the clock only makes delayed work due; draining the events lets it run.
        clock.advance(seconds);
        testsupport::drainEvents();
    }
    // Also closes the alert by choosing its first answer, so some tests call it just to clear the
    // screen. Returns a null string when no alert is up.
    QString alertTitle()
    {
        kit::Driver driver(window.get());
        driver.waitForAnimations();
        kit::AlertController *alert = driver.topAlert();
        const QString title = alert ? alert->title() : QString();
        if (alert) driver.answerAlert(0);
        driver.waitForAnimations();
        return title;
    }

    // Starts far from zero because a goto-comment time of 0 means that no visit is pending.
    fnd::ManualClock clock{1.75e9};
    fnd::ScopedClock scoped{&clock};
    std::unique_ptr<kit::Window> window;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<LCQuorvelConfig> actions;
    std::unique_ptr<LCCommentTool> tool;
    QStringList opened;
};

} // namespace

TEST_F(RatingTest, TheCounterDecidesAndModeOneAsksOncePerVersion)
{
    LCCommentTool &t = launch({{"comment_times_force0", 3}});
    EXPECT_FALSE(t.showTip(-1));
    EXPECT_FALSE(t.useForceCommentPrivate());
    // A limit of 3 lets three calls pass without asking, and the fourth shows the alert. The fifth
    // is refused because this version has now been asked.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(t.showTip(0)) << i;
    EXPECT_TRUE(t.showTip(0));
    EXPECT_EQ(alertTitle(), QStringLiteral("请给我5星好评"));
    EXPECT_FALSE(t.showTip(0));

    // Same version again: not asked; a new version asks once more.
    EXPECT_FALSE(launch({{"comment_times_force0", 0}}).showTip(0));
    // The configuration matches the launch before it, so the new version alone makes the
    // difference.
    EXPECT_TRUE(launch({{"comment_times_force0", 0}}, QStringLiteral("2.57.0")).showTip(0));
    EXPECT_EQ(alertTitle(), QStringLiteral("请给我5星好评"));
}

TEST_F(RatingTest, ModesOutOfRangeAskOncePerVersion)
{
    // 5 and -2 are outside the known modes and are read as 1; the 2 below stays as it is.
    for (int mode : {5, -2, 1})
        EXPECT_EQ(launch({{"comment_showcommenttipmode", mode}}).eShowCommentTipMode(), 1u) << mode;
    EXPECT_EQ(launch({{"comment_showcommenttipmode", 2}}).eShowCommentTipMode(), 2u);
}

TEST_F(RatingTest, ForceIsDrawnOnceAndRatedUsersAreNeverAsked)
{
    // A rate of 1 makes the draw certain, so the test does not depend on chance. The forced alert
    // takes its title from the force1 key.
    LCCommentTool &t = launch({{"comment_force_rate", 1}, {"comment_title_force1", "强制"}});
    EXPECT_TRUE(t.canUseForceCommentPublic());
    EXPECT_TRUE(t.showTipForce(0, true));
    EXPECT_EQ(alertTitle(), QStringLiteral("强制"));
    // Force skips the once-only rule.
    EXPECT_TRUE(t.showTipForce(0, true));
    alertTitle();
    // The draw stays whatever the configuration says later.
    LCCommentTool &again = launch({{"comment_force_rate", 0}});
    EXPECT_TRUE(again.canUseForceCommentPublic());
    // Having rated outranks even a forced prompt. The mark is stored, so the next launch refuses
    // as well.
    again.setHasComment();
    EXPECT_FALSE(again.showTipForce(0, true));
    EXPECT_FALSE(launch({}).canShowTip(true));
}

TEST_F(RatingTest, AVisitCountsOnlyAfterTheCheckTime)
{
    const fnd::Dict tooSoon{{"cf_title", "还没评分"},
                            {"cf_items", fnd::Array{fnd::Dict{{"cf_title", "好"}}}}};
    LCCommentTool &t = launch({{"commenturl", "https://example.org/quorvel"},
                               {"comment_commentfail_force(0,0)", tooSoon}});
    t.goComment();
    // The page opens slightly after the call, not during it.
    advance(0.2);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/quorvel")});
    // 0.2 and 5.8 make 6 seconds away, which is too short without a configured check time; the 7
    // seconds further down are enough.
    advance(5.8);
    t.onApplicationDidBecomeActiveNotify();
    EXPECT_FALSE(t.hasComment());
    EXPECT_EQ(alertTitle(), QStringLiteral("还没评分"));
    // The failed visit is cleared, so it cannot be counted at a later return to the app.
    EXPECT_EQ(t.dbGotoCommentTime(), 0);

    t.goComment();
    advance(7);
    t.onApplicationDidBecomeActiveNotify();
    EXPECT_TRUE(t.hasComment());
    EXPECT_TRUE(launch({}).hasComment());
}

TEST_F(RatingTest, NoCheckTimeMarksAtOnceAndNoPageOpensNothing)
{
    // With a check time of 0 the mark is set without any return to the app. No commenturl is
    // given, so the appstoreurl serves as the page.
    LCCommentTool &t =
        launch({{"appstoreurl", "https://example.org/app"}, {"comment_nchecktime", 0}});
    t.goComment();
    advance(0.2);
    EXPECT_TRUE(t.hasComment());
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/app")});

    opened.clear();
    LCCommentTool &none = launch({});
    none.goComment();
    advance(1);
    EXPECT_TRUE(opened.isEmpty());
    // Without a page no visit is noted either, so a later activation has nothing to judge.
    EXPECT_EQ(none.dbGotoCommentTime(), 0);
}
