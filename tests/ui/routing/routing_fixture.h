/*
 * Gives routing tests a real navigation stack to open screens on and ways to see what happened.
 * SetUp registers RoutedScreen and two of its methods by name, shows an empty root screen in the
 * window and redirects analytics into the events list. A test then runs a route, finds the result
 * through top() and reads the screen's properties and calls. The registry and the analytics
 * manager are shared by the whole process, so TearDown must take the sink away again.
 */
#pragma once
// A phone window with a navigation stack, animations off, a manual clock, a few routable
// screens and a recording analytics sink.

#include "core/analytics/LCUmengManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/clock.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "support/screen_window.h"

#include <gtest/gtest.h>

#include <memory>

// A destination that records what a route did to it. The properties can be set by name, and every
// invokable method leaves a line in calls, in the order they ran.
class RoutedScreen : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(QString searchTextOutSide MEMBER searchTextOutSide)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(qint64 count MEMBER count)
    Q_PROPERTY(fnd::Value dicBook MEMBER dicBook)

public:
    static RoutedScreen *create() { return new RoutedScreen; }
    QString searchTextOutSide;
    QString url;
    // Starts at 7 so that a test can tell an untouched property from one set to 0.
    qint64 count = 7;
    fnd::Value dicBook;
    QStringList calls;

    Q_INVOKABLE void savePaiban() { calls << QStringLiteral("savePaiban"); }
    Q_INVOKABLE void setName(const fnd::Value &name)
    {
        calls << QStringLiteral("setName:") + name.description();
    }
    Q_INVOKABLE void mark(const fnd::Value &a, const fnd::Value &b)
    {
        // A nil argument is written out as nil, which keeps it apart from an empty string: nil and
        // 5 give "mark:nil,5".
        calls << QStringLiteral("mark:%1,%2")
                     .arg(a.isNil() ? QStringLiteral("nil") : a.description(),
                          b.isNil() ? QStringLiteral("nil") : b.description());
    }
};

class RoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::Registry::shared().registerController<RoutedScreen>(QStringLiteral("RoutedScreen"));
        kit::Registry::shared().registerMethod(QStringLiteral("RoutedScreen"),
                                               QStringLiteral("savePaiban"));
        kit::Registry::shared().registerMethod(QStringLiteral("RoutedScreen"),
                                               QStringLiteral("mark"));
        root = new kit::ViewController;
        nav = testsupport::showInWindow(window, root);
        // Each event becomes one string of name, space and label; other attributes are dropped.
        // The lambda refers to this fixture and must not outlive it.
        LCUmengManager::sharedInstance().setSink(
            [this](const QString &event, const fnd::Dict &attributes) {
                events << event + QLatin1Char(' ') +
                              attributes.value(QStringLiteral("label")).toString();
            });
    }
    void TearDown() override
    {
        LCUmengManager::sharedInstance().setSink({});
        // After this, root and nav must not be used. The wait that follows lets remaining work
        // finish while the clock is still installed.
        window.reset();
        driver.waitForAnimations();
    }

    kit::ViewController *top() const
    {
        return LCInterfaceTool::sharedInstance().topViewController();
    }

    fnd::ManualClock clock;
    // Declared after the clock it points to, so it is removed first when the fixture is destroyed.
    fnd::ScopedClock scopedClock{&clock};
    std::unique_ptr<kit::Window> window;
    kit::ViewController *root = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
    QStringList events;
};
