#pragma once
// The core services the chrome reads: those of the screens (ui::UiServices, the core's
// shared ones unless others are installed).

#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/settings/LCSettingManager.h"
#include "ui/bases/UiServices.h"

namespace readerui {

inline LCSettingManager &chromeSettings()
{
    return *ui::UiServices::current().settings;
}
inline LCLocalConfigBase &chromeConfig()
{
    return *ui::UiServices::current().config;
}
inline LCQuorvelConfig &chromeActions()
{
    return *ui::UiServices::current().actions;
}

} // namespace readerui
