#pragma once
// The core services the chrome reads: those of the screens (ui::UiServices, the core's
// shared ones unless others are installed).

#include "core/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/settings/LCSettingManager.h"
#include "ui/bases/UiServices.h"

#include <functional>

namespace readerui {

inline LCSettingManager &chromeSettings() { return *ui::UiServices::current().settings; }
inline LCLocalConfigBase &chromeConfig() { return *ui::UiServices::current().config; }
inline LCQuorvelConfig &chromeActions() { return *ui::UiServices::current().actions; }

// What the chrome asks of the app: opening a book's reader at a reading record
// ({"cpIndex", "progress"}); the app installs it at start.
struct ChromeHooks
{
    std::function<void(fnd::Dict book, const QString &sourceName, const fnd::Value &record)> openReader;
};

ChromeHooks &chromeHooks();

} // namespace readerui
