/*
 * SetUp fixes the global animation and device settings before it builds the window, and show()
 * then installs a root controller and waits until it has settled. Derived fixtures call the base
 * SetUp before show().
 */
#pragma once
// A window on a fixed device profile with animations off and a manual clock, and a screen
// that writes its life-cycle calls into a shared log.

#include "platform/foundation/clock.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

// The overload lives in QString's own namespace so that GoogleTest finds it by argument-dependent
// lookup and prints failed strings as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(profile());
        window = std::make_unique<kit::Window>(profile());
    }
    void TearDown() override
    {
        window.reset();
        kit::Driver().waitForAnimations();
    }
    // Called from SetUp rather than a constructor, so a derived fixture can override it to choose
    // another device.
    virtual kit::DeviceProfile profile() const { return kit::DeviceProfile::phone(); }
    void show(kit::ViewController *root)
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver.waitForAnimations();
    }

    // Declared before scopedClock, which holds its address; members are destroyed in reverse
    // order, so the clock outlives that use.
    fnd::ManualClock clock;
    fnd::ScopedClock scopedClock{&clock};
    std::unique_ptr<kit::Window> window;
    kit::Driver driver;
};

class LogScreen : public kit::ViewController
{
public:
    LogScreen(const QString &name, QStringList *log) : m_name(name), m_log(log) { setTitle(name); }

protected:
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }

private:
    void note(const char *what) { m_log->append(m_name + QLatin1Char(' ') + QLatin1String(what)); }
    QString m_name;
    // Not owned: the list has to outlive the screen, whose callbacks write to it.
    QStringList *m_log;
};
