/*
 * Enters two screen classes in the shared kit registry, each under its own class name as text,
 * which is the key for looking it up.
 */
#include "ui/bases/ScreenRegistry.h"

#include "platform/kit/navigation/registry.h"
#include "ui/bases/LCTextViewController.h"
#include "ui/keyvalue/LCSettingVCBase.h"

namespace ui {

void registerScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    registry.registerController<LCTextViewController>(QStringLiteral("LCTextViewController"));
    registry.registerController<LCSettingVCBase>(QStringLiteral("LCSettingVCBase"));
}

} // namespace ui
