/*
 * Resolves settings by laying the user defaults over a table of key records. Reads and writes both
 * go through objectForKey(), so a write is compared with the value the user sees now, not just
 * with what is stored. The key table is loaded on first need and shared by all callers under a
 * mutex.
 */
#include "core/settings/LCSettingManager.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/KeyValueCheck.h"
#include "platform/foundation/user_defaults.h"

namespace {
const QString kDefaultValue = QStringLiteral("kv_defaultValue");
} // namespace

LCSettingManager &LCSettingManager::sharedInstance()
{
    // Never deleted, so the manager stays usable while other statics are destroyed at exit.
    static LCSettingManager *manager =
        new LCSettingManager(LCLocalConfigBase::sharedInstance(),
                             LCDeviceInfoManager::sharedInstance(), fnd::UserDefaults::standard());
    return *manager;
}

LCSettingManager::LCSettingManager(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                                   fnd::UserDefaults &defaults)
    : m_config(config), m_device(device), m_defaults(defaults)
{
}

fnd::Dict LCSettingManager::dicKeyInfo()
{
    std::lock_guard lock(m_mutex);
    if (!m_dicKeyInfo) {
        // The lock is held during the load, so threads arriving together load once. The mutex is
        // not recursive: getConfig() must not call back into the key table.
        const fnd::Value table = m_config.getConfig(
            QStringLiteral("lc_settingKeyInfo"), fnd::Array{m_device.deviceName()},
            QStringLiteral("dir_res/plist_settingKeyInfo.plist"),
            QStringLiteral("NSMutableDictionary"), true, false);
        m_dicKeyInfo = table.dict();
    }
    // Returned by value, so callers read their copy without the lock.
    return *m_dicKeyInfo;
}

void LCSettingManager::setDicKeyInfo(const fnd::Dict &keyInfo)
{
    std::lock_guard lock(m_mutex);
    m_dicKeyInfo = keyInfo;
}

fnd::Value LCSettingManager::keyInfoFor(const QString &key)
{
    return dicKeyInfo().value(key);
}

fnd::Value LCSettingManager::objectForKey(const QString &key)
{
    if (key.isEmpty()) return {};
    const fnd::Value stored = m_defaults.value(key);
    if (!stored.isNil()) return stored;
    const fnd::Value info = keyInfoFor(key);
    const fnd::Value def = info[kDefaultValue];
    if (!def.isNil()) return def;
    return info[QStringLiteral("kv_valueList")].at(0)[QStringLiteral("kv_value")];
}

bool LCSettingManager::setObject(const fnd::Value &value, const QString &key)
{
    if (key.isEmpty()) return false;
    const fnd::Value info = keyInfoFor(key);
    if (!KeyValueCheck::keyValue_canUseValue(value, info)) return false;
    // Read before any write, as the comparison below needs the old value.
    const fnd::Value effective = objectForKey(key);
    if (value.isNil()) {
        if (effective.isNil()) return false;
        m_defaults.remove(key);
        return true;
    }
    if (value == effective) return false;
    // With default 3 and 5 stored, setting 3 removes the stored entry and returns true; setting 3
    // again matches the effective value above and returns false.
    if (value == info[kDefaultValue])
        m_defaults.remove(key);
    else
        m_defaults.set(key, value);
    return true;
}
