// Whether an action item applies to this installation, device and moment.

#include "ui/actions/LCQuorvelConfig.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/application/application.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

namespace {

// Without an application object the answer is false, and schemeRulesHold() then lets the item pass
// untested.
bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Bits of "cfControl_bitControl" in the order they are tested, each with its requirement.
struct BitRule
{
    qint64 bit;
    // A plain function pointer, so the lambdas in the table may capture nothing and get all they
    // need as arguments.
    bool (*holds)(LCLocalConfigBase &, LCDeviceInfoManager &, fnd::UserDefaults &);
};

// Bits such as 1 and 2 ask for opposite states, so an item that sets both is refused. 1024 and
// 8192 have no entry because their rules need values from the item itself; canQuorvelConfig()
// tests those two after this table.
const BitRule kBitRules[] = {
    {1, [](LCLocalConfigBase &c, LCDeviceInfoManager &,
           fnd::UserDefaults &) { return c.inSynchronize(); }},
    {2, [](LCLocalConfigBase &c, LCDeviceInfoManager &,
           fnd::UserDefaults &) { return !c.inSynchronize(); }},
    {4,
     [](LCLocalConfigBase &, LCDeviceInfoManager &d, fnd::UserDefaults &) { return d.firstUse(); }},
    {8, [](LCLocalConfigBase &, LCDeviceInfoManager &d,
           fnd::UserDefaults &) { return !d.firstUse(); }},
    {16, [](LCLocalConfigBase &, LCDeviceInfoManager &d,
            fnd::UserDefaults &) { return d.firstUseByVersion(); }},
    {32, [](LCLocalConfigBase &, LCDeviceInfoManager &d,
            fnd::UserDefaults &) { return !d.firstUseByVersion(); }},
    {64, [](LCLocalConfigBase &, LCDeviceInfoManager &,
            fnd::UserDefaults &u) { return u.boolValue(QStringLiteral("comment_hasCommentKey")); }},
    {128,
     [](LCLocalConfigBase &, LCDeviceInfoManager &, fnd::UserDefaults &u) {
         return !u.boolValue(QStringLiteral("comment_hasCommentKey"));
     }},
    {256,
     [](LCLocalConfigBase &, LCDeviceInfoManager &, fnd::UserDefaults &u) {
         return u.boolValue(QStringLiteral("comment_hasShowCommentTipKey"));
     }},
    {512,
     [](LCLocalConfigBase &, LCDeviceInfoManager &, fnd::UserDefaults &u) {
         return !u.boolValue(QStringLiteral("comment_hasShowCommentTipKey"));
     }},
    {4096,
     [](LCLocalConfigBase &, LCDeviceInfoManager &d, fnd::UserDefaults &) { return !d.isPad(); }},
    {2048,
     [](LCLocalConfigBase &, LCDeviceInfoManager &d, fnd::UserDefaults &) { return d.isPad(); }},
};

// A version must lie within the bounds present; compare answers 1 when the first is later.
bool withinVersions(const QString &version, const fnd::Dict &item, const QString &maxKey,
                    const QString &minKey)
{
    // Both bounds are inclusive and a missing one sets no limit. With a maximum of 2.0, version
    // 2.1 compares as 1 and fails, while 2.0 compares as equal and goes on to the minimum.
    const fnd::Value max = item.value(maxKey);
    if (!max.isNil() && LCCommonTool::version(version, max.toString()) == 1) return false;
    const fnd::Value min = item.value(minKey);
    if (!min.isNil() && LCCommonTool::version(version, min.toString()) == -1) return false;
    return true;
}

} // namespace

bool LCQuorvelConfig::existQuorvelConfig(const fnd::Value &item, bool hasTarget)
{
    // Only the presence of a key counts here, not its value. "cf_selectorname" alone is not enough
    // without a target, as there would be no object to call.
    if (!item.isDict()) return false;
    const fnd::Dict d = item.dict();
    return d.contains(QStringLiteral("cf_items")) || d.contains(QStringLiteral("cf_opentype")) ||
           d.contains(QStringLiteral("cf_controller_class")) ||
           (hasTarget && d.contains(QStringLiteral("cf_selectorname")));
}

QString LCQuorvelConfig::useCounterKey(const QString &configId)
{
    // Positive and negative limits use the same name, although useLimitAllows() looks it up in
    // different stores.
    return QStringLiteral("QuorvelConfigUsedTimes_") + configId;
}

bool LCQuorvelConfig::canOpenUrl(const QString &url)
{
    return kit::Application::shared().canOpenURL(QUrl(url));
}

bool LCQuorvelConfig::canQuorvelConfig(const fnd::Value &itemValue)
{
    // The first group of rules that fails ends the test. The time and version keys have effect
    // only when their bits are set, whereas the use limit and the scheme lists apply through their
    // own keys, even without "cfControl_bitControl".
    const fnd::Dict item = itemValue.dict();
    const fnd::Value bitsValue = item.value(QStringLiteral("cfControl_bitControl"));
    if (!bitsValue.isNil()) {
        const qint64 bits = bitsValue.toInt();
        for (const BitRule &rule : kBitRules) {
            // Bits add up: 5 is 4 + 1, so both firstUse() and inSynchronize() must hold.
            if ((bits & rule.bit) && !rule.holds(m_config, m_device, m_defaults)) return false;
        }
        if ((bits & 1024) && !timeRulesHold(item)) return false;
        if ((bits & 8192) && !versionRulesHold(item)) return false;
    }
    if (!useLimitAllows(item)) return false;
    return schemeRulesHold(item);
}

bool LCQuorvelConfig::timeRulesHold(const fnd::Dict &item) const
{
    // The first four rules compare an age with the limit, the last two the moment of first use
    // itself. With now at 1000 and a first use at 400 the age is 600: a maximum of 500 fails, and
    // a minimum of 600 passes because the comparisons are strict.
    const double now = LCCommonTool::sharedInstance().getLastestTimeStamp();
    const double first = m_device.firstUseTime();
    const double firstOfVersion = m_device.firstUseTimeByVersion();
    // Each rule: the key, and whether a value fails it.
    const std::pair<const char *, std::function<bool(double)>> rules[] = {
        {"cfControl_maxUseTime", [&](double v) { return now - first > v; }},
        {"cfControl_miniUseTime", [&](double v) { return now - first < v; }},
        {"cfControl_maxUseTimeVersion", [&](double v) { return now - firstOfVersion > v; }},
        {"cfControl_miniUseTimeVersion", [&](double v) { return now - firstOfVersion < v; }},
        {"cfControl_earliestUseTime", [&](double v) { return first < v; }},
        {"cfControl_latestUseTime", [&](double v) { return first > v; }},
    };
    for (const auto &[key, fails] : rules) {
        const fnd::Value v = item.value(QString::fromLatin1(key));
        // A present value of 0 is still a rule: "cfControl_maxUseTime" 0 fails as soon as the age
        // is above zero.
        if (!v.isNil() && fails(v.toDouble())) return false;
    }
    return true;
}

bool LCQuorvelConfig::versionRulesHold(const fnd::Dict &item) const
{
    // The same bounds test runs for the current version, the version first used and the system's
    // version. The last one comes from Qt, so it is the version of whichever system the app runs
    // on, whatever the key's ending says.
    return withinVersions(m_device.bundleVersion(), item, QStringLiteral("cfControl_maxVersion"),
                          QStringLiteral("cfControl_miniVersion")) &&
           withinVersions(m_device.firstUseVersion(), item,
                          QStringLiteral("cfControl_maxVersionFirst"),
                          QStringLiteral("cfControl_miniVersionFirst")) &&
           withinVersions(QSysInfo::productVersion(), item,
                          QStringLiteral("cfControl_maxVersionIOS"),
                          QStringLiteral("cfControl_miniVersionIOS"));
}

bool LCQuorvelConfig::useLimitAllows(const fnd::Dict &item)
{
    // The sign of the limit chooses the store: positive limits read the counter hook, negative
    // ones the cache. A limit of 3 allows stored counts 0 to 2 and refuses 3; -3 does the same
    // against the cache. No id or a limit of 0 means unlimited. This only reads the count and does
    // not raise it.
    const QString id = item.value(QStringLiteral("cf_quorvelConfigId")).toString();
    if (id.isEmpty()) return true;
    const qint64 limit = item.value(QStringLiteral("cf_quorvelConfigUseTimes")).toInt();
    // Text that is null or not a number converts to 0, so an item that has no stored count yet is
    // allowed.
    if (limit >= 1) return readCounter(useCounterKey(id)).toLongLong() < limit;
    if (limit < 0)
        return LCCommonTool::sharedInstance().getCacheByType(QString(), useCounterKey(id)).toInt() <
               -limit;
    return true;
}

bool LCQuorvelConfig::schemeRulesHold(const fnd::Dict &item) const
{
    const QString refuse = QStringLiteral("cfControl_refuseSchemes");
    const QString required = QStringLiteral("cfControl_requiredSchemes");
    const QString atLeast = QStringLiteral("cfControl_atLeastSchemes");
    if (!item.contains(refuse) && !item.contains(required) && !item.contains(atLeast)) return true;
    // The rules count as met on other threads, so an item accepted there can still be refused when
    // it is tested again on the main thread.
    if (!onMainThread()) return true;
    // One address that opens is enough to refuse the item, while the required list below needs
    // each of its addresses to open.
    for (const fnd::Value &url : item.value(refuse).array()) {
        if (canOpenUrl(url.toString())) return false;
    }
    for (const fnd::Value &url : item.value(required).array()) {
        if (!canOpenUrl(url.toString())) return false;
    }
    // A missing list has to pass here, since the loop below ends in false when nothing opens. A
    // list that is present but empty therefore refuses the item.
    if (!item.contains(atLeast)) return true;
    for (const fnd::Value &url : item.value(atLeast).array()) {
        if (canOpenUrl(url.toString())) return true;
    }
    return false;
}

QString LCQuorvelConfig::readCounter(const QString &key) const
{
    // Without the hook the null text reads as a count of 0, so positive limits do not hold
    // anything back.
    return m_hooks.readCounter ? m_hooks.readCounter(key) : QString();
}
