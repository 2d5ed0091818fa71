/*
 * LCDeviceInfoManager is tested with an injected environment, a clock moved by hand and defaults
 * kept in a temporary folder. Building a second device over the same defaults plays the part of
 * the next launch, which is how the tests tell a first use from an update or a plain restart.
 * Other tests cover the kind of device, the notch, the language, the announcements of network
 * changes and the dark variants of colours.
 */
#include "core/device/LCDeviceInfoManager.h"

#include "core/device/DeviceTraits.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/reachability.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using Env = LCDeviceInfoManager::Environment;
using fnd::Value;

namespace {

constexpr double kNow = 1.7e9;

class DeviceInfoTest : public ::testing::Test
{
protected:
    // Fields not set here keep the defaults of Environment; tests that need another screen or
    // language change the returned copy.
    Env phone(const QString &version = "2.0")
    {
        Env env;
        env.languages = {"zh-Hans-CN"};
        env.bundleVersion = version;
        return env;
    }
    // All devices of one test share the same defaults, so what one launch records is what the next
    // one finds.
    std::unique_ptr<LCDeviceInfoManager> make(const Env &env)
    {
        return std::make_unique<LCDeviceInfoManager>(env, defaults, reachability);
    }

    // The clock is declared before the scope that points to it, so the scope ends first. The
    // folder likewise precedes the defaults stored in it.
    fnd::ManualClock clock{kNow};
    fnd::ScopedClock scoped{&clock};
    QTemporaryDir dir;
    fnd::UserDefaults defaults{dir.filePath("defaults.plist")};
    net::Reachability reachability;
};

} // namespace

TEST_F(DeviceInfoTest, AFreshInstallationIsAFirstUseOfEverythingNow)
{
    auto device = make(phone());
    EXPECT_TRUE(device->firstUse());
    EXPECT_TRUE(device->firstUseByVersion());
    EXPECT_EQ(device->luanchTime(), kNow);
    EXPECT_EQ(device->firstUseTime(), kNow);
    EXPECT_EQ(device->firstUseTimeByVersion(), kNow);
    EXPECT_EQ(device->firstUseVersion(), "2.0");
    EXPECT_EQ(defaults.string("firstuseversion"), "2.0");
    EXPECT_EQ(defaults.value("versioninfo"), Value(fnd::Dict{{"v", "2.0"}, {"t", kNow}}));
    EXPECT_EQ(defaults.doubleValue("firstusetime"), kNow);

    // On the second launch only the launch time moves, to kNow + 100. The first-use times come
    // from the stored records.
    clock.advance(100);
    auto again = make(phone());
    EXPECT_FALSE(again->firstUse());
    EXPECT_FALSE(again->firstUseByVersion());
    EXPECT_EQ(again->firstUseTimeByVersion(), kNow);
    EXPECT_EQ(again->firstUseTime(), kNow);
    EXPECT_EQ(again->luanchTime(), kNow + 100);
}

TEST_F(DeviceInfoTest, AnUpdateIsAFirstUseOfTheVersionOnly)
{
    // The stored version "1.0" differs from the running "2.0", so the time of the version starts
    // anew at kNow while the overall first use stays at 900.
    defaults.set("versioninfo", fnd::Dict{{"v", "1.0"}, {"t", 1000.0}});
    defaults.set("firstusetime", 900.0);
    auto device = make(phone("2.0"));
    EXPECT_FALSE(device->firstUse());
    EXPECT_TRUE(device->firstUseByVersion());
    EXPECT_EQ(device->firstUseTimeByVersion(), kNow);
    EXPECT_EQ(device->firstUseTime(), 900.0);
    EXPECT_EQ(device->firstUseVersion(), "0")
        << "the first version of an old installation is unknown";
    // The running version is stored all the same, although this launch answers "0".
    EXPECT_EQ(defaults.string("firstuseversion"), "2.0");
}

TEST_F(DeviceInfoTest, TheOldFirstUseKeyMovesToTheNewOne)
{
    defaults.set("sysfirstlogontime181222", 500.0);
    auto device = make(phone());
    EXPECT_FALSE(device->firstUse());
    EXPECT_EQ(device->firstUseTime(), 500.0);
    EXPECT_EQ(defaults.doubleValue("firstusetime"), 500.0);
    // The old key has to go once its time is copied, so that a single record remains.
    EXPECT_FALSE(defaults.contains("sysfirstlogontime181222"));
}

TEST_F(DeviceInfoTest, KindNotchAndLanguageFollowTheEnvironment)
{
    struct Case
    {
        bool pad;
        double width, height;
        QStringList languages;
        const char *name;
        bool notch, langCn;
    };
    // The notch follows from the ratio of the longer side to the shorter, so turning the phone
    // changes nothing: 780/360 is about 2.17 and counts, 667/375 is about 1.78 and does not. The
    // first language alone decides langCn, which is why "en-CN" before "zh-CN" gives false;
    // "zh-TW" counts as well, and an empty list gives false.
    const Case cases[] = {
        {false, 360, 780, {"zh-Hans-CN"}, "iphone", true, true},       // 9:19.5
        {false, 780, 360, {"zh-CN"}, "iphone", true, true},            // the same, turned
        {false, 375, 667, {"en-CN", "zh-CN"}, "iphone", false, false}, // 16:9; English in China
        {true, 820, 1180, {}, "ipad", false, false},
        {true, 300, 900, {"zh-TW"}, "ipad", false, true}, // pads never count as notched
    };
    for (const Case &c : cases) {
        Env env = phone();
        env.pad = c.pad;
        env.screenWidth = c.width;
        env.screenHeight = c.height;
        env.languages = c.languages;
        auto device = make(env);
        EXPECT_EQ(device->deviceName(), c.name) << c.width << "x" << c.height;
        EXPECT_EQ(device->isPad(), c.pad);
        EXPECT_EQ(device->isNotchScreen(), c.notch) << c.width << "x" << c.height;
        EXPECT_EQ(device->langCn(), c.langCn) << c.languages.join(",").toStdString();
    }
}

TEST_F(DeviceInfoTest, ReachabilityChangesAreAnnounced)
{
    auto device = make(phone());
    QObject context;
    QList<Value> posted;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "dCommonNotify_NetWorkChanged", &context,
        [&](const fnd::Notification &n) { posted.append(n.object); });

    EXPECT_TRUE(device->networkEnable()) << "an unknown status counts as reachable";
    // The notification arrives within setStatus, since the list is compared below without running
    // an event loop.
    reachability.setStatus(net::Reachability::Status::NotReachable);
    EXPECT_FALSE(device->networkEnable());
    reachability.setStatus(net::Reachability::Status::ViaWiFi);
    reachability.setStatus(net::Reachability::Status::ViaWWAN);
    reachability.setStatus(net::Reachability::Status::Unknown);
    EXPECT_TRUE(device->networkEnable());
    // The posted number is not the same as networkEnable(): the final Unknown posts 0, yet
    // networkEnable() is true for it. The move from WiFi to WWAN is announced too, although both
    // post 1.
    EXPECT_EQ(posted, (QList<Value>{0, 1, 1, 0}));
}

TEST(DeviceColors, DarkVariantsInvertComponentsButNotAlpha)
{
    // A dark component is 255 minus the light one, so 255, 0 and 51 become 0, 255 and 204.
    const DynamicColor c = LCDeviceInfoManager::colorWithRed(255, 0, 51, 0.5f);
    EXPECT_EQ(c.light.red(), 255);
    EXPECT_EQ(c.light.blue(), 51);
    EXPECT_EQ(c.dark.red(), 0);
    EXPECT_EQ(c.dark.green(), 255);
    EXPECT_EQ(c.dark.blue(), 204);
    // QColor keeps alpha as an integer, so 0.5 comes back with a small rounding error.
    EXPECT_NEAR(c.dark.alphaF(), 0.5, 0.001);
    const DynamicColor w = LCDeviceInfoManager::colorWithWhite(51);
    EXPECT_EQ(w.light.rgb(), QColor(51, 51, 51).rgb());
    EXPECT_EQ(w.dark.rgb(), QColor(204, 204, 204).rgb());
    EXPECT_EQ(w.resolved(true), w.dark);
    // The source is shared by the whole process and is asked again by current(), so the same
    // colour answers dark now and light after the reset below. Leaving it installed would affect
    // later tests.
    DeviceTraits::installSource([] {
        DeviceTraits dark;
        dark.dark = true;
        return dark;
    });
    EXPECT_EQ(w.current(), w.dark) << "the device's style decides";
    DeviceTraits::installSource({});
    EXPECT_EQ(w.current(), w.light);
}
