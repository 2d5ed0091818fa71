/*
 * Takes a snapshot of the device at construction, settles the first-use records in the user
 * defaults, and answers colours as light and dark pairs. The constructor works in order: language
 * and version, first-use records, device kind, then network monitoring, whose changes go out as a
 * notification carrying 1 or 0. The first-use times settled here are the ones the configuration's
 * inSynchronize() compares.
 */
#include "core/device/LCDeviceInfoManager.h"

#include "core/device/DeviceTraits.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/reachability.h"

#include <QLocale>

namespace {

const QString kVersionInfo = QStringLiteral("versioninfo");
const QString kFirstUseTime = QStringLiteral("firstusetime");
const QString kOldFirstUseTime = QStringLiteral("sysfirstlogontime181222");
const QString kFirstUseVersion = QStringLiteral("firstuseversion");

QColor gray(float white, float alpha = 1)
{
    return DynamicColor::fromComponents(white, white, white, alpha);
}

// The platform's named colours, light and dark.
const QColor kSystemDarkGray = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
const QColor kSystemLightGray = QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);

} // namespace

LCDeviceInfoManager::Environment LCDeviceInfoManager::Environment::current()
{
    const DeviceTraits traits = DeviceTraits::current();
    Environment env;
    env.pad = traits.pad;
    env.screenWidth = traits.screenSize.width();
    env.screenHeight = traits.screenSize.height();
    env.screenScale = traits.screenScale;
    env.languages = QLocale::system().uiLanguages();
    env.bundleVersion = QStringLiteral(QUORVEL_BUNDLE_VERSION);
    return env;
}

LCDeviceInfoManager &LCDeviceInfoManager::sharedInstance()
{
    static LCDeviceInfoManager *manager = new LCDeviceInfoManager(
        Environment::current(), fnd::UserDefaults::standard(), net::Reachability::shared());
    return *manager;
}

LCDeviceInfoManager::LCDeviceInfoManager(const Environment &env, fnd::UserDefaults &defaults,
                                         net::Reachability &reachability)
    : m_reachability(reachability)
{
    // Just the first preferred language counts, and the hyphen is needed: "zh-Hans-CN" matches,
    // "zh" alone does not.
    m_langCn = !env.languages.isEmpty() && env.languages.first().contains(u"zh-");
    LCCommonTool::sharedInstance().setLangCn(m_langCn);
    // Set before checkUseStatus, which compares it with the stored version.
    m_bundleVersion = env.bundleVersion;
    checkUseStatus(defaults);
    checkDeviceStatus(env);
    // The handler goes in first: monitoring reports the first status as it starts.
    m_reachability.addChangeHandler([](net::Reachability::Status status) {
        // Mobile data and Wi-Fi count as reachable; every other status posts 0.
        const bool reachable = status == net::Reachability::Status::ViaWWAN ||
                               status == net::Reachability::Status::ViaWiFi;
        fnd::NotificationCenter::defaultCenter().post(
            QStringLiteral("dCommonNotify_NetWorkChanged"), reachable ? 1 : 0);
    });
    m_reachability.startMonitoring();
    // The first launch at a version writes its records out at once.
    if (m_firstUseByVersion) defaults.synchronize();
    // The two greys swap places in the dark style.
    m_darkGrayColor = {kSystemDarkGray, kSystemLightGray};
    m_lightGrayColor = {kSystemLightGray, kSystemDarkGray};
}

// A fresh installation at time T gets T for both first-use times. After an update first run at U,
// m_firstUseTimeByVersion is U and m_firstUseTime stays T.
void LCDeviceInfoManager::checkUseStatus(fnd::UserDefaults &defaults)
{
    // One reading of the clock feeds both records, so on a fresh installation they are exactly
    // equal, as inSynchronize() needs for its comparison.
    m_luanchTime = LCCommonTool::sharedInstance().getLastestTimeStamp();

    const fnd::Dict info = defaults.dictionary(kVersionInfo);
    if (defaults.contains(kVersionInfo) &&
        info.value(QStringLiteral("v")) == fnd::Value(m_bundleVersion)) {
        m_firstUseTimeByVersion = info.value(QStringLiteral("t")).toDouble();
    } else {
        m_firstUseByVersion = true;
        m_firstUseTimeByVersion = m_luanchTime;
        defaults.set(kVersionInfo, fnd::Dict{{"v", m_bundleVersion}, {"t", m_luanchTime}});
    }

    if (defaults.contains(kFirstUseTime)) {
        m_firstUseTime = defaults.doubleValue(kFirstUseTime);
    } else {
        // A time under the old key moves to the new one, and such an installation does not count
        // as a first use.
        if (defaults.contains(kOldFirstUseTime)) {
            m_firstUseTime = defaults.doubleValue(kOldFirstUseTime);
            defaults.remove(kOldFirstUseTime);
        } else {
            m_firstUseTime = m_luanchTime;
            m_firstUse = true;
        }
        defaults.set(kFirstUseTime, m_firstUseTime);
    }

    // Relies on m_firstUse, which the step above decides.
    if (defaults.contains(kFirstUseVersion)) {
        m_firstUseVersion = defaults.string(kFirstUseVersion);
    } else {
        // An installation that predates the key cannot know its first version.
        m_firstUseVersion = m_firstUse ? m_bundleVersion : QStringLiteral("0");
        defaults.set(kFirstUseVersion, m_bundleVersion);
    }
}

// A pad returns before the ratio test, so m_notchScreen keeps its initial value there.
void LCDeviceInfoManager::checkDeviceStatus(const Environment &env)
{
    m_screenScale = env.screenScale;
    if (env.pad) {
        m_pad = true;
        m_deviceName = QStringLiteral("ipad");
        return;
    }
    m_deviceName = QStringLiteral("iphone");
    const float w = float(env.screenWidth);
    const float h = float(env.screenHeight);
    // Either orientation counts: 390 x 844 gives 2.16 and is a notch screen, 375 x 667 gives 1.78
    // and is not. The zero checks guard the divisions.
    m_notchScreen = w > 0 && h > 0 && (h / w > 2.0f || w / h > 2.0f);
}

bool LCDeviceInfoManager::networkEnable() const
{
    return m_reachability.isReachable();
}

DynamicColor LCDeviceInfoManager::barBtnColor() const
{
    return {DynamicColor::fromComponents(26, 136, 237), DynamicColor::fromComponents(11, 132, 255)};
}

DynamicColor LCDeviceInfoManager::separatorColor() const
{
    return {DynamicColor::fromComponents(60, 60, 67, 0.29f),
            DynamicColor::fromComponents(84, 84, 88, 0.6f)};
}

DynamicColor LCDeviceInfoManager::backGroundColor() const
{
    return {Qt::white, Qt::black};
}

DynamicColor LCDeviceInfoManager::firstLabelColor() const
{
    return {Qt::black, Qt::white};
}

DynamicColor LCDeviceInfoManager::secondLabelColor() const
{
    return {DynamicColor::fromComponents(60, 60, 67, 0.6f),
            DynamicColor::fromComponents(235, 235, 245, 0.6f)};
}

DynamicColor LCDeviceInfoManager::groupCellBgColor() const
{
    return {Qt::white, DynamicColor::fromComponents(28, 28, 30)};
}

// White is on the 0-255 scale and alpha on 0-1: 200 stays 200 in the light style and becomes 55 in
// the dark one.
DynamicColor LCDeviceInfoManager::colorWithWhite(float white, float alpha)
{
    return {gray(white, alpha), gray(255 - white, alpha)};
}

// Each component is inverted for the dark style while alpha stays: 19, 22, 26 becomes 236, 233,
// 229.
DynamicColor LCDeviceInfoManager::colorWithRed(float red, float green, float blue, float alpha)
{
    return {DynamicColor::fromComponents(red, green, blue, alpha),
            DynamicColor::fromComponents(255 - red, 255 - green, 255 - blue, alpha)};
}
