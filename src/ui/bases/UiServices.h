#pragma once
// What the screens of every layer use of the app core and of the app shell: the
// configuration, the settings store, the device facts, the action-item engine (each the
// core's shared instance unless the app or a test installs another, see ServiceRef.h), the
// rating prompt and the app host. The last two are interfaces the app implements; until
// they are installed no prompt is asked for, nothing opens a reader and the audio hooks do
// nothing.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "ui/bases/ServiceRef.h"

namespace ui {

class AppHost;

// Asks the user to rate the app, by count of appearances or by use time.
class RatingPrompt
{
public:
    virtual ~RatingPrompt() = default;
    virtual bool showTip(qint64 times) = 0;
    virtual bool showTipByUseTime(qint64 seconds, bool force) = 0;
};

struct UiServices
{
    ServiceRef<LCLocalConfigBase, shared::config> config;
    ServiceRef<LCSettingManager, shared::settings> settings;
    ServiceRef<LCDeviceInfoManager, shared::device> device;
    ServiceRef<LCQuorvelConfig, shared::actions> actions;
    RatingPrompt *rating = nullptr;
    AppHost *host = nullptr;

    static UiServices &current();
    static void install(const UiServices &services);

    // Configuration lookup with a nil default (no custom keys).
    fnd::Value configValue(const QString &key, const fnd::Value &def = {}) const;
};

} // namespace ui
