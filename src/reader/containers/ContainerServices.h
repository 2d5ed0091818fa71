#pragma once
// The app services the containers and their pages read: those installed for the screens
// (ui::UiServices), else the core's shared ones.

#include "core/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "ui/bases/UiServices.h"

namespace containers {

inline LCSettingManager &settings()
{
    LCSettingManager *s = ui::UiServices::current().settings;
    return s ? *s : LCSettingManager::sharedInstance();
}

inline LCDeviceInfoManager &device()
{
    LCDeviceInfoManager *d = ui::UiServices::current().device;
    return d ? *d : LCDeviceInfoManager::sharedInstance();
}

inline LCLocalConfigBase &config()
{
    LCLocalConfigBase *c = ui::UiServices::current().config;
    return c ? *c : LCLocalConfigBase::sharedInstance();
}

inline LCQuorvelConfig &actions()
{
    LCQuorvelConfig *a = ui::UiServices::current().actions;
    return a ? *a : LCQuorvelConfig::sharedInstance();
}

} // namespace containers
