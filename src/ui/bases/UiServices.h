#pragma once
// What the screen bases use of the app core: the configuration, the settings store, the
// device facts, the action-item engine and the rating prompt. The app installs the real
// ones; tests install their own over fresh files. The engine and the prompt are small
// interfaces here because their implementations live with the app's wiring: until one
// is installed, action items make no controls and run nothing, and no rating prompt is
// asked for.
//
// Main thread only.

#include "platform/foundation/value.h"

class QObject;
class LCLocalConfigBase;
class LCSettingManager;
class LCDeviceInfoManager;

namespace ui {

// Runs action items ("cf_..." dictionaries) on behalf of a screen.
class ActionItemEngine
{
public:
    virtual ~ActionItemEngine() = default;
    // The item can be run with this target (it names items, an open type, a screen class,
    // or, with a target, a method).
    virtual bool existQuorvelConfig(const fnd::Value &item, QObject *target) = 0;
    // The item's eligibility rules allow it on this device now.
    virtual bool canQuorvelConfig(const fnd::Value &item) = 0;
    // Runs the item when it exists and is allowed; answers existQuorvelConfig().
    virtual bool openQuorvelConfigOutSide(const fnd::Value &item, QObject *target) = 0;
    // The item with the key-word markers replaced.
    virtual fnd::Value replaceDic(const fnd::Value &item, const QString &keyWord) = 0;
};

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
    ActionItemEngine *actions = nullptr;
    RatingPrompt *rating = nullptr;

    // The installed services; the core's shared instances until install() says otherwise.
    static UiServices &current();
    static void install(const UiServices &services);

    // Configuration lookup with a nil default (no custom keys).
    fnd::Value configValue(const QString &key, const fnd::Value &def = {}) const;
};

} // namespace ui
