/*
 * Connects three hooks of the lower layers to the kit and the toolbox; it has to run before those
 * layers ask for traits, HUDs or an address check.
 */
#include "ui/toolbox/InterfaceHooks.h"

#include "core/device/DeviceTraits.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/device_profile.h"
#include "ui/toolbox/InterfaceToolHud.h"

#include <QUrl>

void ui::installInterfaceHooks()
{
    // A function, not a snapshot: the profile is read whenever the function runs, so its values
    // need not be final at installation.
    DeviceTraits::installSource([] {
        const kit::DeviceProfile &profile = kit::DeviceProfile::current();
        DeviceTraits traits;
        traits.pad = profile.isPad();
        traits.screenSize = profile.size;
        traits.screenScale = profile.scale;
        traits.dark = profile.dark;
        return traits;
    });
    NetworkHud::install(std::make_shared<InterfaceToolHud>());
    BookSourceModelManager::setCanOpenUrlCheck(
        [](const QUrl &url) { return kit::Application::shared().canOpenURL(url); });
}
