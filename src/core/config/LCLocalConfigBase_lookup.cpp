/*
 * Finds a value by trying suffixed forms of its key before the plain one, then settles conditional
 * values with the installed judge. The typed getters and the bundle-file variant look up with a
 * nil default, so that they can tell a missing value from a stored one. The dictionary handle and
 * the judge are copied under m_mutex and used after it is released; the mutex is not recursive, so
 * no lookup may start while it is held.
 */
#include "core/config/LCLocalConfigBase.h"

#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"

// Lookups: suffixed keys, conditional values, typed getters and the gate.

namespace {
const QString kConditionalValue = QStringLiteral("cf_localConfigValue");
// Installations created before this moment (yyyyMMddHHmm, local time) open the gate by default.
constexpr double kGateOpenBefore = 202201251900.0;
} // namespace

fnd::Dict LCLocalConfigBase::getConfig() const
{
    std::lock_guard lock(m_mutex);
    return m_dicOlConfig;
}

fnd::Value LCLocalConfigBase::getConfig(const QString &key, const fnd::Value &def) const
{
    return getConfigDefaultCusKeys(key, def, fnd::Value());
}

// With suffixes a, b and c the order is key_a_b_c, key_a, key_b, key_c, key, and the first one
// present wins. The caller's suffixes come before the base ones. An empty key gives nil, not def.
fnd::Value LCLocalConfigBase::getConfigDefaultCusKeys(const QString &key, const fnd::Value &def,
                                                      const fnd::Value &cusKeys) const
{
    if (key.isEmpty()) return {};
    QStringList suffixes;
    for (const fnd::Value &k : cusKeys.array())
        suffixes.append(k.isText() ? k.text() : k.description());
    suffixes.append(m_arrBaseSubKey);

    // One handle serves all the attempts, so a download that replaces the dictionary meanwhile
    // cannot mix two configurations in one answer.
    const fnd::Dict config = getConfig();
    fnd::Value found = config.value(key + u'_' + suffixes.join(u'_'));
    // A single suffix has already been tried by the joined form.
    for (qsizetype i = 0; found.isNil() && suffixes.size() >= 2 && i < suffixes.size(); ++i)
        found = config.value(key + u'_' + suffixes.at(i));
    if (found.isNil()) found = config.value(key);
    return resolveConditional(found.isNil() ? def : found, def);
}

fnd::Value LCLocalConfigBase::resolveConditional(const fnd::Value &value,
                                                 const fnd::Value &def) const
{
    if (!value.isDict() || !value.dict().contains(kConditionalValue)) return value;
    std::function<bool(const fnd::Dict &)> judge;
    {
        std::lock_guard lock(m_mutex);
        judge = m_judge;
    }
    if (judge && judge(value.dict())) return value[kConditionalValue];
    // A default that is not a dictionary has no conditional value to fall back on.
    return def[kConditionalValue];
}

fnd::Value LCLocalConfigBase::getConfig(const QString &key, const fnd::Value &cusKeys,
                                        const QString &fileName, const QString &className,
                                        bool cacheFile, bool checkAbc)
{
    // Checked first, so a true answer withholds the configured value and the bundle file alike.
    if (checkAbc && inSynchronize()) return {};
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    const fnd::Value found = getConfigDefaultCusKeys(key, fnd::Value(), cusKeys);
    if (!found.isNil()) {
        // The configuration serves now; a copy of the bundle file kept earlier is dead weight.
        if (!fileName.isEmpty() && cacheFile) tool.clearCacheByType(QString(), fileName, 0);
        return found;
    }
    return tool.loadBundleFileClassNameCache(fileName, className, cacheFile);
}

fnd::Value LCLocalConfigBase::getConfigCusKeysCheckAbc(const QString &key,
                                                       const fnd::Value &cusKeys, bool checkAbc)
{
    return getConfig(key, cusKeys, QString(), QString(), false, checkAbc);
}

qint64 LCLocalConfigBase::getInteger(const QString &key, qint64 def) const
{
    const fnd::Value v = getConfig(key, fnd::Value());
    return v.isNil() ? def : v.toInt();
}

double LCLocalConfigBase::getDouble(const QString &key, double def) const
{
    const fnd::Value v = getConfig(key, fnd::Value());
    return v.isNil() ? def : v.toDouble();
}

float LCLocalConfigBase::getFloat(const QString &key, float def) const
{
    const fnd::Value v = getConfig(key, fnd::Value());
    return v.isNil() ? def : v.toFloat();
}

bool LCLocalConfigBase::getBool(const QString &key, bool def) const
{
    const fnd::Value v = getConfig(key, fnd::Value());
    return v.isNil() ? def : v.toBool();
}

// Only equal first-use times can give true; an update renews firstUseTimeByVersion alone, so
// updated installations get false.
bool LCLocalConfigBase::inSynchronize()
{
    if (m_device.firstUseTime() != m_device.firstUseTimeByVersion()) return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_inSynchronizeAfterUpdateNet) return *m_inSynchronizeAfterUpdateNet;
    }
    // Looked up without the lock, since getBool takes it.
    const bool open =
        getBool(QStringLiteral("inSynchronize"), m_inSynchronizeTime < kGateOpenBefore);
    // The answer is frozen only once m_hasUpdateNet is set; before that a later call may see
    // another configuration and answer differently.
    if (m_hasUpdateNet) {
        std::lock_guard lock(m_mutex);
        m_inSynchronizeAfterUpdateNet = open;
    }
    return open;
}
