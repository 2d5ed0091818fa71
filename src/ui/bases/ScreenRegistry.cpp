#include "ui/bases/ScreenRegistry.h"

#include "platform/kit/registry.h"
#include "ui/bases/LCTextViewController.h"

namespace ui {

void registerScreens()
{
    kit::Registry::shared().registerController<LCTextViewController>(QStringLiteral("LCTextViewController"));
}

} // namespace ui
