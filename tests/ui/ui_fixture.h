/*
 * Base for screen tests. SetUp shows a root controller in a window, configure builds the services
 * and the engine and installs them for the screens, and push and pop move through the stack
 * without leaving animations behind. services and engine are null until a test calls configure.
 */
#pragma once
// The app's real configuration, settings and action-item engine over fresh files,
// installed for the screen bases, with a recording rating prompt;
// a phone window with a navigation stack, animations off and a manual clock.

#include "ui/actions/LCQuorvelConfig.h"
#include "platform/foundation/clock.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "support/app_services.h"
#include "ui/bases/UiServices.h"
#include "support/screen_window.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

// GoogleTest finds PrintTo through the argument's namespace, so it has to sit in the same one as
// QString, which these macros open if Qt was built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

class FakeRating : public ui::RatingPrompt
{
public:
    bool showTip(qint64 times) override
    {
        // Each request is kept as text, for example "times 3", and answered with false, so tests
        // can compare the list of calls.
        calls.append(QStringLiteral("times %1").arg(times));
        return false;
    }
    bool showTipByUseTime(qint64 seconds, bool force) override
    {
        calls.append(QStringLiteral("useTime %1 %2").arg(seconds).arg(force));
        return false;
    }
    QStringList calls;
};

class UiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new kit::ViewController;
        root->setTitle(QStringLiteral("root"));
        nav = testsupport::showInWindow(window, root);
    }
    void TearDown() override
    {
        window.reset();
        driver.waitForAnimations();
        // Clears the installed pointers while the objects behind them still exist, since these are
        // destroyed only with the fixture.
        ui::UiServices::install({});
    }

    // A new launch whose configuration is the given dictionary.
    void configure(const fnd::Dict &config)
    {
        // The first call creates the services. Later ones replace the configuration and restart
        // them, so one test can play several launches.
        if (!services) {
            services = std::make_unique<testsupport::AppServices>(config);
        } else {
            testsupport::AppServices::setConfig(config);
            services->restart();
        }
        // Rebuilt each time because the engine is constructed over the services' current objects.
        // The install below must follow, or the screens would keep a pointer to the old engine.
        engine = std::make_unique<LCQuorvelConfig>(*services->config, *services->device,
                                                   *services->defaults);
        ui::UiServices::install({services->config.get(), services->settings.get(),
                                 services->device.get(), engine.get(), &rating});
    }

    void push(kit::ViewController *vc)
    {
        nav->pushViewController(vc, false);
        driver.waitForAnimations();
    }
    void pop()
    {
        nav->popViewController(false);
        driver.waitForAnimations();
    }

    FakeRating rating;
    std::unique_ptr<testsupport::AppServices> services;
    // Declared after services so that it is destroyed before the objects it was built on.
    std::unique_ptr<LCQuorvelConfig> engine;
    fnd::ManualClock clock;
    fnd::ScopedClock scopedClock{&clock};
    std::unique_ptr<kit::Window> window;
    kit::ViewController *root = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
};
