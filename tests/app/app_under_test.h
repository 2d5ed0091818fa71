#pragma once
// The app shell as the program starts it, in the test process, made afresh for each case that
// asks for it: the program's wiring, a new delegate (with its window and received files) set
// as the application's delegate and launched. When the case ends its delegate goes, and with
// it the window, the alerts and questions over it and whatever it still had queued; each case
// begins with an empty inbox. So no case meets what another left, in any order.
//
// The process keeps one home (QUORVEL_HOME, made by the test main): the shared stores are made
// once and keep their paths, so a case that changes them says what it expects of them.

#include "app/AppDelegate.h"
#include "app/core_wiring.h"
#include "app/discovery_wiring.h"
#include "platform/foundation/paths.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/animation.h"
#include "support/event_loop.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <QDir>

#include <functional>

namespace testapp {

inline QString inboxPath()
{
    return fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"));
}

inline AppDelegate *&current()
{
    static AppDelegate *app = nullptr;
    return app;
}

// The case's app, launched at its first call in the case. beforeLaunch runs once the program's
// wiring is in place and before the delegate launches (a case's own screens).
inline AppDelegate &launched(const std::function<void()> &beforeLaunch = {})
{
    AppDelegate *&app = current();
    if (app) return *app;
    kit::setAnimationsEnabled(false);
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    ui::installInterfaceHooks();
    wireCoreHooks();
    wireScreens();
    app = new AppDelegate;
    wireDiscovery();
    if (beforeLaunch) beforeLaunch();
    kit::Application::shared().setDelegate(app);
    kit::Application::shared().launch();
    return *app;
}

// Ends the case's app; the end of every case does (app_under_test.cpp).
inline void end()
{
    AppDelegate *&app = current();
    if (!app) return;
    if (kit::Application::shared().delegate() == app)
        kit::Application::shared().setDelegate(nullptr);
    delete app;
    app = nullptr;
    testsupport::drainEvents();
}

} // namespace testapp
