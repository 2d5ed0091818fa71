#include "ui/bases/UiServices.h"

#include "core/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"

#include <optional>

namespace ui {

namespace {

// Made on first use, so a process that installs its own never builds the shared ones.
std::optional<UiServices> &installed()
{
    static std::optional<UiServices> services;
    return services;
}

} // namespace

UiServices &UiServices::current()
{
    if (!installed())
        installed() = UiServices{&LCLocalConfigBase::sharedInstance(), &LCSettingManager::sharedInstance(),
                                 &LCDeviceInfoManager::sharedInstance(), &LCQuorvelConfig::sharedInstance(),
                                 nullptr};
    return *installed();
}

void UiServices::install(const UiServices &services)
{
    installed() = services;
}

fnd::Value UiServices::configValue(const QString &key, const fnd::Value &def) const
{
    return config ? config->getConfig(key, def) : def;
}

} // namespace ui
