#pragma once
// What the screen bases use of the app core: the configuration, the settings store, the
// device facts, the action-item engine and the rating prompt. The core's shared instances
// serve unless the app or a test installs others (tests: over fresh files). The rating
// prompt is a small interface the app implements; until one is installed no prompt is
// asked for.
//
// Main thread only.

#include "platform/foundation/value.h"

class QObject;
class LCLocalConfigBase;
class LCSettingManager;
class LCDeviceInfoManager;
class LCQuorvelConfig;

namespace ui {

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
    LCLocalConfigBase *config = nullptr;
    LCSettingManager *settings = nullptr;
    LCDeviceInfoManager *device = nullptr;
    LCQuorvelConfig *actions = nullptr;
    RatingPrompt *rating = nullptr;

    // The installed services; the core's shared instances until install() says otherwise.
    static UiServices &current();
    static void install(const UiServices &services);

    // Configuration lookup with a nil default (no custom keys).
    fnd::Value configValue(const QString &key, const fnd::Value &def = {}) const;
};

} // namespace ui
