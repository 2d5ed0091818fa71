/*
 * Lookups in LCLocalConfigBase are checked against small dictionaries packed into the local cache.
 * The fixture's holding() writes such a dictionary, builds a new configuration over it and loads
 * it, and the tests then ask for keys with defaults, suffixes, conditions or a file to fall back
 * on. The configuration is a member that holding() replaces, so a test finishes with one reference
 * before asking for the next. The last test also moves the clock and rebuilds the device, because
 * the gate depends on when the installation was first used.
 */
#include "config_fixture.h"

#include "core/toolbox/LCCommonTool.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

class ConfigLookupTest : public ConfigTest
{
protected:
    // A configuration that holds exactly this dictionary.
    LCLocalConfigBase &holding(const Dict &d)
    {
        writeCache(packed(d));
        // Assigning here destroys the previous configuration, so a reference returned by an
        // earlier call dangles from this point on. The cache file has to be in place before
        // updateConfig loads it.
        config = std::make_unique<LCLocalConfigBase>(client, *device);
        config->updateConfig(QString(), true);
        return *config;
    }
};

} // namespace

TEST_F(ConfigLookupTest, DeviceAndVersionSuffixesWinOverTheBareKey)
{
    Dict d{{"baseConfig_iphone_version123", "both"},
           {"baseConfig_iphone", "device"},
           {"baseConfig_version123", "version"},
           {"baseConfig", "bare"}};
    const char *expected[] = {"both", "device", "version", "bare"};
    for (const char *want : expected) {
        LCLocalConfigBase &c = holding(d);
        EXPECT_EQ(c.getConfigDefaultCusKeys("baseConfig", "default", Array{"iphone"}), Value(want));
        // The loop relies on keys() giving the entries in the order listed above, most specific
        // first. With "both" gone "device" answers, then "version", then "bare", and after four
        // rounds d is empty for the checks of the default.
        d.remove(d.keys().first());
    }
    LCLocalConfigBase &empty = holding(d);
    EXPECT_EQ(empty.getConfigDefaultCusKeys("baseConfig", "default", Array{"iphone"}),
              Value("default"));
    EXPECT_TRUE(empty.getConfigDefaultCusKeys("baseConfig", Value(), Array{"iphone"}).isNil());

    LCLocalConfigBase &versioned = holding(Dict{{"k_version123", 1}, {"k", 2}});
    EXPECT_EQ(versioned.getConfig("k", Value()), Value(1))
        << "the version suffix applies to every lookup";
    EXPECT_EQ(versioned.getConfigDefaultCusKeys("k", Value(), Value("iphone")), Value(1))
        << "suffixes not in a list count as none";
    // An empty key gives nil even though a default of 5 is passed.
    EXPECT_TRUE(versioned.getConfig(QString(), Value(5)).isNil());
}

TEST_F(ConfigLookupTest, ConditionalValuesFallBackToTheDefaultsValue)
{
    LCLocalConfigBase &c = holding(Dict{
        {"open", Dict{{"cf_localConfigValue", "granted"}, {"allow", true}}},
        {"shut", Dict{{"cf_localConfigValue", "granted"}, {"allow", false}}},
        {"plain", Dict{{"x", 1}}},
    });
    c.setConditionJudge([](const Dict &item) { return item.value("allow").toBool(); });
    // The default is not judged itself: its allow is false, yet "fallback" is returned when the
    // stored value is shut or missing.
    const Value conditionalDefault = Dict{{"cf_localConfigValue", "fallback"}, {"allow", false}};
    struct Case
    {
        const char *key;
        Value def;
        Value expected;
    };
    // A refused value is replaced by the cf_localConfigValue of the default, so a plain text
    // default gives nil. A stored dictionary without that key, such as "plain", comes back whole.
    const Case cases[] = {
        {"open", conditionalDefault, "granted"},
        {"shut", conditionalDefault, "fallback"},
        {"shut", "a plain default", Value()},
        {"shut", Value(), Value()},
        {"missing", conditionalDefault, "fallback"},
        {"missing", Dict{{"cf_localConfigValue", "ok"}, {"allow", true}}, "ok"},
        {"plain", Value(), Dict{{"x", 1}}},
    };
    for (const Case &t : cases)
        EXPECT_EQ(c.getConfig(t.key, t.def), t.expected)
            << t.key << " / " << t.def.description().toStdString();
}

TEST_F(ConfigLookupTest, TypedGettersTakeTheDefaultOnlyWhenNothingIsFound)
{
    LCLocalConfigBase &c = holding(Dict{{"off", false}, {"count", "42"}, {"ratio", 0.25}});
    // A stored false counts as found, so the default of true must not replace it.
    EXPECT_FALSE(c.getBool("off", true));
    EXPECT_TRUE(c.getBool("absent", true));
    EXPECT_EQ(c.getInteger("count", 7), 42);
    EXPECT_EQ(c.getInteger("absent", 7), 7);
    EXPECT_DOUBLE_EQ(c.getDouble("ratio", 1), 0.25);
    EXPECT_FLOAT_EQ(c.getFloat("absent", 1.5f), 1.5f);
}

TEST_F(ConfigLookupTest, AFileDefaultServesWhenTheConfigurationHasNoValue)
{
    const QString file = "dir_res/plist_settingKeyInfo.plist";
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    LCLocalConfigBase &none = holding(Dict{});
    const Value fromFile =
        none.getConfig("table", Value(), file, "NSMutableDictionary", true, false);
    ASSERT_TRUE(fromFile.isDict());
    EXPECT_TRUE(tool.getCacheByType(QString(), file).same(fromFile))
        << "the file is kept in the memory cache";

    // The lookup above left the file in the memory cache, which gives this one something to drop.
    LCLocalConfigBase &some = holding(Dict{{"table", Dict{{"remote", 1}}}});
    EXPECT_EQ(some.getConfig("table", Value(), file, "NSMutableDictionary", true, false),
              Value(Dict{{"remote", 1}}));
    EXPECT_TRUE(tool.getCacheByType(QString(), file).isNil())
        << "a found value drops the kept file";
    EXPECT_TRUE(some.getConfigCusKeysCheckAbc("absent", Value(), false).isNil());
}

TEST_F(ConfigLookupTest, TheGateOpensOnlyForInstallationsFirstUsedAtThisVersion)
{
    // A fresh installation: first use ever is the first use of this version.
    LCLocalConfigBase &fresh = holding(Dict{{"inSynchronize", true}, {"feature", "on"}});
    EXPECT_TRUE(fresh.inSynchronize());
    EXPECT_TRUE(fresh.getConfigCusKeysCheckAbc("feature", Value(), true).isNil())
        << "the gate holds it back";
    EXPECT_EQ(fresh.getConfigCusKeysCheckAbc("feature", Value(), false), Value("on"));
    LCLocalConfigBase &unset = holding(Dict{});
    EXPECT_FALSE(unset.inSynchronize()) << "installations made after the cut-off default to closed";

    // The same installation after an update, a day later.
    defaults.set("versioninfo", Dict{{"v", "100"}, {"t", 1.0}});
    clock.advance(86400);
    device = makeDevice();
    ASSERT_TRUE(device->firstUseByVersion());
    LCLocalConfigBase &updated = holding(Dict{{"inSynchronize", true}});
    EXPECT_FALSE(updated.inSynchronize());
}
