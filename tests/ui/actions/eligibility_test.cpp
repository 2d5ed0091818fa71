/*
 * Asks canQuorvelConfig whether an item may run here and now, judged by its own keys. A typical
 * test opens the engine through start(), puts the clock, the stored defaults or a use counter into
 * some state, and then asks. The device kind, the install time and the configuration are fixed
 * when start() builds its objects, so whatever a test changes has to follow that call. The last
 * test turns to existQuorvelConfig, a static check that looks only at the item's shape and at
 * whether there is a target.
 */
#include "actions_fixture.h"

#include <QDir>
#include <QStandardPaths>

#include <thread>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// One row of the table: an item, the state it needs, and the answer expected on a phone and on a
// pad. The state is set by a function and not stored as data, because it has to be applied anew to
// each freshly started engine.
struct Case
{
    const char *name;
    Dict item;
    std::function<void(ActionsTest &)> before; // may be empty
    bool phone;
    bool pad;
};

// The rows' functions get the test as a base reference, and C++ refuses protected fixture members
// through such a reference even inside a test body. These public members give them the clock, the
// defaults and the database.
class EligibilityTest : public ActionsTest
{
public:
    // Called after start(), this adds to the time since first use, because the install was
    // recorded at the clock's earlier value.
    void advance(double seconds) { clock.advance(seconds); }
    void setDefault(const QString &key, const Value &v) { defaults.set(key, v); }
    // Writes under the key the engine itself derives from the id, so its readCounter hook finds
    // the value in the same database.
    void storeCounter(const QString &id, const QString &count)
    {
        db->setString(count, LCQuorvelConfig::useCounterKey(id));
    }
};

TEST_F(EligibilityTest, EveryRuleAsATable)
{
    // In seconds, the unit of both the clock and the use-time keys.
    const double day = 86400;
    // Every bit that is set has to hold. 2048 passes on a pad and 4096 on a phone, so 6144, their
    // sum, passes on neither. Time keys count with bit 1024 and version keys with bit 8192; a
    // maximum use of 1 second is ignored after a whole day when its bit is absent. Minimums
    // include their own value: 86400 seconds of use meet a minimum of 86400 and 86399 do not, and
    // version 2.56.0 meets a minimum of 2.56.0.
    const std::vector<Case> cases = {
        {"no rule", Dict{{"cf_opentype", 4}}, {}, true, true},
        {"pad only", Dict{{"cfControl_bitControl", 2048}}, {}, false, true},
        {"phone only", Dict{{"cfControl_bitControl", 4096}}, {}, true, false},
        {"both device bits", Dict{{"cfControl_bitControl", 6144}}, {}, false, false},
        {"bits as text", Dict{{"cfControl_bitControl", "2048"}}, {}, false, true},
        {"first use", Dict{{"cfControl_bitControl", 4}}, {}, true, true},
        {"not first use", Dict{{"cfControl_bitControl", 8}}, {}, false, false},
        {"first use of the version", Dict{{"cfControl_bitControl", 16}}, {}, true, true},
        {"not first use of the version", Dict{{"cfControl_bitControl", 32}}, {}, false, false},
        {"rated", Dict{{"cfControl_bitControl", 64}},
         [](ActionsTest &t) {
             // Bit 64 asks for this mark in the defaults, bit 128 for its absence.
             static_cast<EligibilityTest &>(t).setDefault("comment_hasCommentKey", true);
         },
         true, true},
        {"not rated", Dict{{"cfControl_bitControl", 128}}, {}, true, true},
        {"not rated, but rated", Dict{{"cfControl_bitControl", 128}},
         [](ActionsTest &t) {
             static_cast<EligibilityTest &>(t).setDefault("comment_hasCommentKey", true);
         },
         false, false},
        {"prompt shown", Dict{{"cfControl_bitControl", 256}}, {}, false, false},
        {"prompt not shown", Dict{{"cfControl_bitControl", 512}}, {}, true, true},
        {"time key without its bit", Dict{{"cfControl_maxUseTime", 1}},
         [=](ActionsTest &t) { static_cast<EligibilityTest &>(t).advance(day); }, true, true},
        {"used less than a day",
         Dict{{"cfControl_bitControl", 1024}, {"cfControl_miniUseTime", day}},
         [=](ActionsTest &t) { static_cast<EligibilityTest &>(t).advance(day - 1); }, false, false},
        {"used exactly a day", Dict{{"cfControl_bitControl", 1024}, {"cfControl_miniUseTime", day}},
         [=](ActionsTest &t) { static_cast<EligibilityTest &>(t).advance(day); }, true, true},
        {"used too long", Dict{{"cfControl_bitControl", 1024}, {"cfControl_maxUseTime", 10}},
         [](ActionsTest &t) { static_cast<EligibilityTest &>(t).advance(11); }, false, false},
        {"version used too long",
         Dict{{"cfControl_bitControl", 1024}, {"cfControl_maxUseTimeVersion", 10}},
         [](ActionsTest &t) { static_cast<EligibilityTest &>(t).advance(11); }, false, false},
        {"version used long enough",
         Dict{{"cfControl_bitControl", 1024}, {"cfControl_miniUseTimeVersion", 10}},
         [](ActionsTest &t) { static_cast<EligibilityTest &>(t).advance(10); }, true, true},
        {"installed before the earliest",
         Dict{{"cfControl_bitControl", 1024}, {"cfControl_earliestUseTime", 1e12}},
         {},
         false,
         false},
        {"installed after the latest",
         Dict{{"cfControl_bitControl", 1024}, {"cfControl_latestUseTime", 1}},
         {},
         false,
         false},
        {"minimum version equal",
         Dict{{"cfControl_bitControl", 8192}, {"cfControl_miniVersion", "2.56.0"}},
         {},
         true,
         true},
        {"minimum version higher",
         Dict{{"cfControl_bitControl", 8192}, {"cfControl_miniVersion", "2.56.1"}},
         {},
         false,
         false},
        {"maximum version lower",
         Dict{{"cfControl_bitControl", 8192}, {"cfControl_maxVersion", "2.55"}},
         {},
         false,
         false},
        {"version key without its bit", Dict{{"cfControl_maxVersion", "1.0"}}, {}, true, true},
        {"first version above its maximum",
         Dict{{"cfControl_bitControl", 8192}, {"cfControl_maxVersionFirst", "2.0"}},
         {},
         false,
         false},
        {"system version below a huge minimum",
         Dict{{"cfControl_bitControl", 8192}, {"cfControl_miniVersionIOS", "9999"}},
         {},
         false,
         false},
        {"use limit reached", Dict{{"cf_quorvelConfigId", "u3"}, {"cf_quorvelConfigUseTimes", 3}},
         [](ActionsTest &t) { static_cast<EligibilityTest &>(t).storeCounter("u3", "3"); }, false,
         false},
        {"use limit not reached",
         Dict{{"cf_quorvelConfigId", "u3"}, {"cf_quorvelConfigUseTimes", "3"}},
         [](ActionsTest &t) { static_cast<EligibilityTest &>(t).storeCounter("u3", "2"); }, true,
         true},
        {"limit without an id", Dict{{"cf_quorvelConfigUseTimes", 1}}, {}, true, true},
        {"at least one of none", Dict{{"cfControl_atLeastSchemes", Array()}}, {}, false, false},
        {"refused web address",
         Dict{{"cfControl_refuseSchemes", Array{"https://x.example/"}}},
         {},
         false,
         false},
        {"required unknown scheme",
         Dict{{"cfControl_requiredSchemes", Array{"quorvelnohandler://"}}},
         {},
         false,
         false},
        {"at least one web address",
         Dict{{"cfControl_atLeastSchemes", Array{"quorvelnohandler://", "https://x.example/"}}},
         {},
         true,
         true},
    };
    for (const Case &c : cases) {
        for (bool pad : {false, true}) {
            // A fresh install on each round drops the stored first-use time and version. Otherwise
            // the day added by one row would still count in the next, and "used less than a day"
            // would pass.
            start(Dict(), pad, true);
            // Has to follow start(), which replaces the database object and records the first use
            // from which the time is counted.
            if (c.before) c.before(*this);
            EXPECT_EQ(engine->canQuorvelConfig(c.item), pad ? c.pad : c.phone)
                << c.name << (pad ? " on a pad" : " on a phone");
            // The defaults outlive start(), and a fresh install removes just the three first-use
            // keys, so the rating mark is taken out by hand before the next round.
            defaults.remove("comment_hasCommentKey");
            // The database file is opened again by the next start(), so a stored count of 3 would
            // otherwise carry over.
            db->setString(QString(), LCQuorvelConfig::useCounterKey("u3"));
            clock.advance(0);
        }
    }
}

// Bit 1 wants inSynchronize on and bit 2 wants it off, so 3 asks for both at once and fails either
// way.
TEST_F(EligibilityTest, TheGateBits)
{
    for (bool gate : {true, false}) {
        start(Dict{{"inSynchronize", gate}}, false, true);
        // Makes sure the value written to the cache has reached the configuration; without that
        // the answers below would say nothing about the bits.
        ASSERT_EQ(config->inSynchronize(), gate);
        EXPECT_EQ(engine->canQuorvelConfig(Dict{{"cfControl_bitControl", 1}}), gate);
        EXPECT_EQ(engine->canQuorvelConfig(Dict{{"cfControl_bitControl", 2}}), !gate);
        EXPECT_FALSE(engine->canQuorvelConfig(Dict{{"cfControl_bitControl", 3}}));
    }
}

// A limit of -1 allows one use, counted inside the engine object. Since start() builds a new
// engine, the item is allowed again after a restart.
TEST_F(EligibilityTest, ANegativeLimitAllowsOncePerProcess)
{
    // Open type 4 posts a notification named by cf_targeturl. The test observes none called "n",
    // so the use count is the effect that matters here.
    const Dict item{{"cf_opentype", 4},
                    {"cf_targeturl", "n"},
                    {"cf_quorvelConfigId", "once"},
                    {"cf_quorvelConfigUseTimes", -1}};
    EXPECT_TRUE(engine->canQuorvelConfig(item));
    // Running the item is what uses it up; the question asked just before did not.
    engine->openQuorvelConfigOutSide(item, nullptr);
    EXPECT_FALSE(engine->canQuorvelConfig(item));
    // A null string means that the writeCounter hook stored nothing under this id.
    EXPECT_TRUE(db->stringForKey(LCQuorvelConfig::useCounterKey("once")).isNull())
        << "kept in memory only";
    // No fresh install is asked for, so this is a plain restart that keeps the stored defaults.
    start(Dict());
    EXPECT_TRUE(engine->canQuorvelConfig(item));
}

// An empty cfControl_atLeastSchemes list has no scheme that could satisfy it, so the item is
// refused on the main thread. On another thread the rule is left out, and with no other rule the
// item passes.
TEST_F(EligibilityTest, SchemeRulesAreSkippedOffTheMainThread)
{
    const Dict item{{"cfControl_atLeastSchemes", Array()}};
    EXPECT_FALSE(engine->canQuorvelConfig(item));
    bool off = false;
    // The join comes before off is read, so the two threads do not touch it at the same time.
    std::thread([&] { off = engine->canQuorvelConfig(item); }).join();
    EXPECT_TRUE(off);
}

TEST_F(EligibilityTest, SchemesTheDesktopHandlesCanBeOpened)
{
    // The current time in milliseconds makes the scheme new on each run, so no handler left on the
    // desktop can already claim it.
    const QString scheme = QStringLiteral("quorveltest%1").arg(QDateTime::currentMSecsSinceEpoch());
    const Dict item{{"cfControl_requiredSchemes", Array{scheme + "://open"}}};
    // Shows that the scheme is unhandled at first, so the later success must come from the entry
    // written below.
    EXPECT_FALSE(engine->canQuorvelConfig(item));
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(apps));
    QFile entry(apps + "/" + scheme + ".desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // A desktop entry claims a scheme by listing x-scheme-handler/ followed by the scheme among
    // its MIME types.
    entry.write("[Desktop Entry]\nType=Application\nName=Test\nExec=true "
                "%u\nMimeType=text/plain;x-scheme-handler/" +
                scheme.toUtf8() + ";\n");
    // Closing flushes the entry to disk, where the lookup has to find it.
    entry.close();
    EXPECT_TRUE(engine->canQuorvelConfig(item));
    // The entry lies in the user's applications folder and would stay there after the test.
    entry.remove();
}

TEST_F(EligibilityTest, RunnableItems)
{
    // A method name needs a target to be called on. An item list, an open type or a screen class
    // is enough by its presence, even as an empty list or 0. A title alone, or a value that is not
    // a dictionary, is not runnable.
    const struct
    {
        Value item;
        bool withoutTarget, withTarget;
    } cases[] = {
        {Dict{{"cf_selectorname", "savePaiban"}}, false, true},
        {Dict{{"cf_items", Array()}}, true, true},
        {Dict{{"cf_opentype", 0}}, true, true},
        {Dict{{"cf_controller_class", "X"}}, true, true},
        {Dict{{"cf_title", "x"}}, false, false},
        {Value("cf_opentype"), false, false},
        {Value(), false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LCQuorvelConfig::existQuorvelConfig(c.item, false), c.withoutTarget)
            << c.item.description().toStdString();
        EXPECT_EQ(LCQuorvelConfig::existQuorvelConfig(c.item, root), c.withTarget)
            << c.item.description().toStdString();
    }
}

} // namespace
