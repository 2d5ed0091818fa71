/*
 * Keeps one set of services for the whole process; install replaces every member at once,
 * including those left empty in the new set.
 */
#include "ui/bases/UiServices.h"

#include "core/config/LCLocalConfigBase.h"

namespace ui {

UiServices &UiServices::current()
{
    static UiServices services;
    return services;
}

void UiServices::install(const UiServices &services)
{
    current() = services;
}

fnd::Value UiServices::configValue(const QString &key, const fnd::Value &def) const
{
    return config->getConfig(key, def);
}

} // namespace ui
