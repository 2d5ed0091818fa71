#pragma once
// The app shell as the program starts it, once per test process, for the tests of files
// handed to it; and the inbox its received files are copied into.

#include "app/AppDelegate.h"
#include "app/core_wiring.h"
#include "app/discovery_wiring.h"
#include "platform/foundation/paths.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/animation.h"
#include "ui/toolbox/InterfaceHooks.h"

inline AppDelegate &launched()
{
    static AppDelegate *delegate = [] {
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        ui::installInterfaceHooks();
        wireCoreHooks();
        wireScreens();
        auto *app = new AppDelegate;
        wireDiscovery();
        kit::Application::shared().setDelegate(app);
        kit::Application::shared().launch();
        return app;
    }();
    return *delegate;
}

inline QString inboxPath()
{
    return fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"));
}
