#pragma once
// The app's real configuration and settings over fresh files, installed for the screen
// bases, with a recording action-item engine and rating prompt in place of the app's;
// a phone window with a navigation stack, animations off and a manual clock.

#include "platform/foundation/clock.h"
#include "platform/kit/animation.h"
#include "platform/kit/navigation_controller.h"
#include "platform/kit/registry.h"
#include "platform/kit/test_driver.h"
#include "platform/kit/window.h"
#include "support/app_services.h"
#include "ui/bases/UiServices.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

// Runs items as the app's engine would for the cases these tests need: "cf_controller_class"
// pushes a registered screen with its parameters, "cf_selectorname" calls a registered
// method; "fake_uses" limits how often an item may run; "^cf_rpkeyN^" in "cf_title" is
// replaced by the key word.
class FakeActions : public ui::ActionItemEngine
{
public:
    bool existQuorvelConfig(const fnd::Value &item, QObject *target) override
    {
        const fnd::Dict d = item.dict();
        if (!item.isDict())
            return false;
        return d.contains(QStringLiteral("cf_items")) || d.contains(QStringLiteral("cf_opentype")) ||
               d.contains(QStringLiteral("cf_controller_class")) ||
               (target && d.contains(QStringLiteral("cf_selectorname")));
    }
    bool canQuorvelConfig(const fnd::Value &item) override
    {
        const fnd::Value limit = item[QStringLiteral("fake_uses")];
        return limit.isNil() || uses.value(item[QStringLiteral("cf_title")].toString()) < limit.toInt();
    }
    bool openQuorvelConfigOutSide(const fnd::Value &item, QObject *target) override
    {
        if (!existQuorvelConfig(item, target))
            return false;
        opened.append(item);
        if (!canQuorvelConfig(item))
            return true;
        uses[item[QStringLiteral("cf_title")].toString()] += 1;
        const QString cls = item[QStringLiteral("cf_controller_class")].toString();
        auto *screen = qobject_cast<kit::ViewController *>(target);
        if (!cls.isEmpty() && screen && screen->navigationController()) {
            kit::ViewController *made = kit::Registry::shared().create(cls);
            if (made) {
                kit::Registry::shared().setValues(made, item[QStringLiteral("cf_controller_param")].dict());
                screen->navigationController()->pushViewController(made, false);
            }
        }
        return true;
    }
    fnd::Value replaceDic(const fnd::Value &item, const QString &keyWord) override
    {
        fnd::Dict copy = item.dict().deepCopy();
        QString title = copy.value(QStringLiteral("cf_title")).toString();
        copy.set(QStringLiteral("cf_title"), title.replace(QStringLiteral("^cf_rpkeyN^"), keyWord));
        return copy;
    }

    fnd::Array opened;
    QHash<QString, qint64> uses;
};

class FakeRating : public ui::RatingPrompt
{
public:
    bool showTip(qint64 times) override
    {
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
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        root = new kit::ViewController;
        root->setTitle(QStringLiteral("root"));
        nav = new kit::NavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.waitForAnimations();
    }
    void TearDown() override
    {
        window.reset();
        driver.waitForAnimations();
        ui::UiServices::install({});
    }

    // A new launch whose configuration is the given dictionary.
    void configure(const fnd::Dict &config)
    {
        if (!services) {
            services = std::make_unique<testsupport::AppServices>(config);
        } else {
            testsupport::AppServices::setConfig(config);
            services->restart();
        }
        ui::UiServices::install({services->config.get(), services->settings.get(), services->device.get(),
                                 &actions, &rating});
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

    FakeActions actions;
    FakeRating rating;
    std::unique_ptr<testsupport::AppServices> services;
    fnd::ManualClock clock;
    fnd::ScopedClock scopedClock{&clock};
    std::unique_ptr<kit::Window> window;
    kit::ViewController *root = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
};
