#pragma once
// The app services the containers and their pages read: those of the screens
// (ui::UiServices, the core's shared ones unless others are installed).

#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "ui/bases/UiServices.h"

namespace containers {

inline LCSettingManager &settings()
{
    return *ui::UiServices::current().settings;
}
inline LCDeviceInfoManager &device()
{
    return *ui::UiServices::current().device;
}
inline LCLocalConfigBase &config()
{
    return *ui::UiServices::current().config;
}
inline LCQuorvelConfig &actions()
{
    return *ui::UiServices::current().actions;
}

} // namespace containers
