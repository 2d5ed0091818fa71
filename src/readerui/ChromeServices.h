#pragma once
// The core services the chrome reads: the installed ones of the screen bases (the core's
// shared instances unless the app or a test installs others).

#include "core/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/settings/LCSettingManager.h"
#include "ui/bases/UiServices.h"

namespace readerui {

inline LCSettingManager &chromeSettings()
{
    LCSettingManager *s = ui::UiServices::current().settings;
    return s ? *s : LCSettingManager::sharedInstance();
}

inline LCLocalConfigBase &chromeConfig()
{
    LCLocalConfigBase *c = ui::UiServices::current().config;
    return c ? *c : LCLocalConfigBase::sharedInstance();
}

inline LCQuorvelConfig &chromeActions()
{
    LCQuorvelConfig *a = ui::UiServices::current().actions;
    return a ? *a : LCQuorvelConfig::sharedInstance();
}

} // namespace readerui
