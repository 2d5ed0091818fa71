#pragma once
// The user's settings: typed values by key, each described by a key-information record
// (default, allowed values, bounds). A value lives in the user defaults only while it
// differs from its default, so a changed default (remote configuration or a new build)
// reaches everyone who never touched the setting. Safe from any thread.

#include "platform/foundation/value.h"

#include <mutex>
#include <optional>

namespace fnd {
class UserDefaults;
}
class LCLocalConfigBase;
class LCDeviceInfoManager;

class LCSettingManager
{
public:
    static LCSettingManager &sharedInstance();
    LCSettingManager(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                     fnd::UserDefaults &defaults);
    LCSettingManager(const LCSettingManager &) = delete;
    LCSettingManager &operator=(const LCSettingManager &) = delete;

    // The key table: "lc_settingKeyInfo" of the configuration for this device kind, else
    // the bundle's "dir_res/plist_settingKeyInfo.plist"; loaded on first use and kept.
    fnd::Dict dicKeyInfo();
    void setDicKeyInfo(const fnd::Dict &keyInfo);

    // The stored value, else the record's default, else the first listed choice, else nil.
    fnd::Value objectForKey(const QString &key);
    bool boolForKey(const QString &key) { return objectForKey(key).toBool(); }
    qint64 integerForKey(const QString &key) { return objectForKey(key).toInt(); }
    float floatForKey(const QString &key) { return objectForKey(key).toFloat(); }
    // Stores value (nil removes it) when the record's check accepts it; true when the
    // stored state changed.
    bool setObject(const fnd::Value &value, const QString &key);

private:
    fnd::Value keyInfoFor(const QString &key);

    LCLocalConfigBase &m_config;
    LCDeviceInfoManager &m_device;
    fnd::UserDefaults &m_defaults;
    std::mutex m_mutex;
    std::optional<fnd::Dict> m_dicKeyInfo;
};
