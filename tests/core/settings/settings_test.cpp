/*
 * LCSettingManager is tested through a table of key records that gives each setting its default,
 * type, bounds or choices. Reads answer the stored value or else the default, and writes are
 * checked against the record first. A value equal to the default is not kept in the user defaults,
 * which lets a later change of the table reach users who left the setting alone. The last test
 * leaves the fixture's table aside and checks where a manager gets its table by itself.
 */
#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    SettingsTest()
    {
        // The last test writes a configuration to this path and leaves it there, so it is removed
        // before each test.
        QFile::remove(config.localCachePath());
        // The body runs after all members are built, so this table replaces the one the manager
        // started with. Its three records differ on purpose: a bounded number, a list without a
        // default, and a switch that is on by default.
        settings.setDicKeyInfo(Dict{
            {"tr_fontSize", Dict{{"kv_defaultValue", 18},
                                 {"kv_valueType", "NSNumber"},
                                 {"kv_valueMin", 10},
                                 {"kv_valueMax", 40}}},
            {"tr_mode", Dict{{"kv_valueList",
                              Array{Dict{{"kv_value", "page"}}, Dict{{"kv_value", "scroll"}}}}}},
            {"tr_autoNext", Dict{{"kv_defaultValue", true}, {"kv_valueType", "BOOL"}}},
        });
    }

    // The order of the members matters: each is built from those above it, and they are destroyed
    // in reverse.
    QTemporaryDir dir;
    fnd::UserDefaults defaults{dir.filePath("defaults.plist")};
    net::Reachability reachability;
    LCDeviceInfoManager device{LCDeviceInfoManager::Environment{}, defaults, reachability};
    net::CookieJar jar;
    net::HttpClient client{jar};
    LCLocalConfigBase config{client, device};
    LCSettingManager settings{config, device, defaults};
};

} // namespace

TEST_F(SettingsTest, AValueLivesInTheDefaultsOnlyWhileItDiffersFromTheDefault)
{
    EXPECT_EQ(settings.objectForKey("tr_fontSize"), Value(18));
    // The result tells whether the stored state changed, so false may mean either that nothing had
    // to be written or that the value was refused.
    EXPECT_FALSE(settings.setObject(18, "tr_fontSize")) << "already in effect: nothing to write";
    EXPECT_FALSE(defaults.contains("tr_fontSize"));

    EXPECT_TRUE(settings.setObject(24, "tr_fontSize"));
    EXPECT_EQ(defaults.value("tr_fontSize"), Value(24));
    EXPECT_EQ(settings.integerForKey("tr_fontSize"), 24);

    // 18.0 equals the default 18 although its kind differs, so the stored 24 is removed rather
    // than overwritten.
    EXPECT_TRUE(settings.setObject(18.0, "tr_fontSize")) << "back to the default";
    EXPECT_FALSE(defaults.contains("tr_fontSize"));
    EXPECT_EQ(settings.objectForKey("tr_fontSize"), Value(18));

    EXPECT_FALSE(settings.setObject(41, "tr_fontSize")) << "the record's bounds refuse it";
    EXPECT_FALSE(settings.setObject("24", "tr_fontSize")) << "the record's type refuses it";
    EXPECT_FALSE(defaults.contains("tr_fontSize"));
}

TEST_F(SettingsTest, AListedKeyAnswersItsFirstChoiceUntilSet)
{
    EXPECT_EQ(settings.objectForKey("tr_mode"), Value("page"));
    // The record has no kv_defaultValue, so the first choice acts as the default, and setting it
    // writes nothing.
    EXPECT_FALSE(settings.setObject("page", "tr_mode"));
    EXPECT_FALSE(settings.setObject("curl", "tr_mode"));
    EXPECT_TRUE(settings.setObject("scroll", "tr_mode"));
    EXPECT_EQ(settings.objectForKey("tr_mode"), Value("scroll"));
    // Nil takes away the stored "scroll", after which the first choice answers again.
    EXPECT_TRUE(settings.setObject(Value(), "tr_mode"));
    EXPECT_EQ(settings.objectForKey("tr_mode"), Value("page"));
}

TEST_F(SettingsTest, KeysOutsideTheTableTakeAnyValueAndNilRemovesThem)
{
    EXPECT_TRUE(settings.objectForKey("free").isNil());
    // The same call returns true further down, once there is a stored value to remove.
    EXPECT_FALSE(settings.setObject(Value(), "free")) << "nothing to remove";
    EXPECT_TRUE(settings.setObject(Dict{{"any", Array{1}}}, "free"));
    EXPECT_EQ(settings.objectForKey("free"), Value(Dict{{"any", Array{1}}}));
    EXPECT_TRUE(settings.setObject(Value(), "free"));
    EXPECT_FALSE(defaults.contains("free"));
    EXPECT_FALSE(settings.setObject(1, QString()));
    EXPECT_TRUE(settings.objectForKey(QString()).isNil());
}

TEST_F(SettingsTest, TypedReadsConvertAndNilReadsAsZero)
{
    EXPECT_TRUE(settings.boolForKey("tr_autoNext"));
    // False differs from the default of true, so it is stored. It must not be mistaken for a
    // missing value.
    EXPECT_TRUE(settings.setObject(false, "tr_autoNext"));
    EXPECT_FALSE(settings.boolForKey("tr_autoNext"));
    EXPECT_FLOAT_EQ(settings.floatForKey("tr_fontSize"), 18.0f);
    EXPECT_EQ(settings.integerForKey("none"), 0);
    EXPECT_FALSE(settings.boolForKey("none"));
}

TEST_F(SettingsTest, ANewDefaultReachesEveryoneWhoNeverChangedTheSetting)
{
    EXPECT_TRUE(settings.setObject("scroll", "tr_mode"));
    // The deep copy keeps the edits away from the table in use until setDicKeyInfo installs the
    // new one.
    Dict table = settings.dicKeyInfo().deepCopy();
    table.set("tr_fontSize", Dict{{"kv_defaultValue", 20}, {"kv_valueType", "NSNumber"}});
    table.set("tr_mode", Dict{{"kv_defaultValue", "page"}});
    settings.setDicKeyInfo(table);
    // The font size was never stored, so the new default of 20 shows at once. "scroll" was stored
    // and outlives the change of the table.
    EXPECT_EQ(settings.objectForKey("tr_fontSize"), Value(20));
    EXPECT_EQ(settings.objectForKey("tr_mode"), Value("scroll"))
        << "a changed setting stays the user's";
}

TEST_F(SettingsTest, TheKeyTableComesFromTheConfigurationForTheDeviceElseTheBundle)
{
    // This manager gets no table from the test, and the configuration holds none, so lc_configHost
    // must come from the bundle.
    LCSettingManager bundled(config, device, defaults);
    EXPECT_TRUE(bundled.dicKeyInfo().contains("lc_configHost"));

    const QByteArray remote = fnd::json::write(
        Dict{{"lc_settingKeyInfo_iphone", Dict{{"tr_x", Dict{{"kv_defaultValue", 3}}}}}});
    ASSERT_TRUE(fnd::files::writeAtomically(
        config.localCachePath(), LCViewLayerDraw::pack(remote, "0123456789abcdefghijk")));
    LCLocalConfigBase loaded(client, device);
    // The configuration is loaded before the manager is made over it, so that the remote table is
    // there to be found.
    loaded.updateConfig(QString(), true);
    LCSettingManager fromConfig(loaded, device, defaults);
    EXPECT_EQ(fromConfig.objectForKey("tr_x"), Value(3));
    // The table from the configuration replaces the bundled one as a whole; the two are not
    // merged.
    EXPECT_FALSE(fromConfig.dicKeyInfo().contains("lc_configHost"));
}
