/*
 * Follows a configuration download from the first request to its announcement, covering success,
 * retries, a final failure and the local sources used meanwhile. The fixture tests prepare a cache
 * and a server reply, call updateConfig(), and then wait for an attempt to settle or for an
 * announcement, moving the manual clock where a retry is due. An announcement carries true for a
 * new configuration and false for a cycle that gave up. The last test needs no server and checks
 * how the address is put together.
 */
#include "config_fixture.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"

using fnd::Dict;
using fnd::Value;

TEST_F(ConfigTest, APackedDownloadReplacesTheCacheAndIsAnnounced)
{
    writeCache(packed(Dict{{"title", "cached"}}));
    const QByteArray fresh =
        packed(Dict{{"title", "fresh"}, {"rmd_configUpdated", Dict{{"cf_opentype", 1}}}});
    serve(200, fresh);
    QList<Value> ran;
    config->setUpdateActionRunner([&](const Value &item) { ran.append(item); });

    // Returns before the reply has been handled, so the next check still sees the cached title.
    config->updateConfig(url(), true);
    EXPECT_EQ(config->getConfig("title", Value()), Value("cached"))
        << "the cache serves until the download lands";
    EXPECT_EQ(config->lastRequestTime(), clock.now());
    ASSERT_TRUE(waitAnnounced());

    EXPECT_EQ(announced, QList<Value>{true});
    EXPECT_EQ(config->getConfig("title", Value()), Value("fresh"));
    EXPECT_EQ(cacheBytes(), fresh) << "the cache holds the bytes as received";
    EXPECT_TRUE(config->hasUpdate());
    EXPECT_TRUE(config->hasUpdateNet());
    // The runner gets just the value stored under rmd_configUpdated, and gets it once.
    EXPECT_EQ(ran, QList<Value>{Value(Dict{{"cf_opentype", 1}})});

    // Success is final: the network coming back downloads nothing more.
    fnd::NotificationCenter::defaultCenter().post("dCommonNotify_NetWorkChanged", 1);
    testsupport::drainEvents();
    EXPECT_EQ(hits(), 1);
}

TEST_F(ConfigTest, GoneEndsTheCycleUntilTheNetworkComesBack)
{
    serve(404, "not here");
    config->updateConfig(url(), true);
    ASSERT_TRUE(waitAnnounced());
    EXPECT_EQ(announced, QList<Value>{false});
    // A 404 is not counted as one failure among several: the count jumps to 999 and no retry
    // follows.
    EXPECT_EQ(config->failCount(), 999);
    EXPECT_EQ(hits(), 1);
    EXPECT_FALSE(QFile::exists(config->localCachePath()));

    // The new reply has to be in place before the network is reported back, as that report starts
    // the request.
    serve(200, packed(Dict{{"n", 2}}));
    fnd::NotificationCenter::defaultCenter().post("dCommonNotify_NetWorkChanged", 0);
    testsupport::drainEvents();
    EXPECT_EQ(hits(), 1) << "an unreachable report starts nothing";
    fnd::NotificationCenter::defaultCenter().post("dCommonNotify_NetWorkChanged", 1);
    ASSERT_TRUE(waitAnnounced(2));
    EXPECT_EQ(announced.last(), Value(true));
    EXPECT_EQ(config->getInteger("n", 0), 2);
}

TEST_F(ConfigTest, FailedAttemptsRetryFourTimesFiveSecondsApartAndKeepTheCache)
{
    const QByteArray good = packed(Dict{{"title", "cached"}});
    writeCache(good);
    serve(500, "<html>busy</html>");
    config->updateConfig(url(), true);
    // Each pass stops half a second short of the delay, checks that nothing was sent, then moves
    // the rest. With 5 seconds between them, the four requests go out at 0, 5, 10 and 15 seconds,
    // and the cycle ends at 20.
    for (int attempt = 1; attempt <= LCLocalConfigBase::kMaxAttempts; ++attempt) {
        ASSERT_TRUE(waitSettled(attempt)) << "attempt " << attempt;
        EXPECT_EQ(hits(), attempt);
        clock.advance(LCLocalConfigBase::kRetryDelay - 0.5);
        testsupport::drainEvents();
        EXPECT_EQ(hits(), attempt) << "no retry before five seconds";
        clock.advance(0.5);
    }
    ASSERT_TRUE(waitAnnounced());
    EXPECT_EQ(announced, QList<Value>{false});
    EXPECT_EQ(hits(), LCLocalConfigBase::kMaxAttempts)
        << "the fifth call ends the cycle without a request";
    EXPECT_EQ(cacheBytes(), good) << "replies that do not decode never reach the cache";
    EXPECT_EQ(config->getConfig("title", Value()), Value("cached"));

    // A failed cycle starts again when the network comes back.
    serve(200, packed(Dict{{"title", "fresh"}}));
    // The real status change is used here instead of a posted notification; it has to restart the
    // cycle too.
    reachability.setStatus(net::Reachability::Status::ViaWiFi);
    ASSERT_TRUE(waitAnnounced(2));
    EXPECT_EQ(announced.last(), Value(true));
    EXPECT_EQ(config->getConfig("title", Value()), Value("fresh"));
}

TEST_F(ConfigTest, ADownloadThatIsNotADictionaryCountsAsAFailedAttempt)
{
    const QByteArray good = packed(Dict{{"title", "cached"}});
    writeCache(good);
    // This unpacks and parses without trouble; only the array at the top level makes it a failure.
    serve(200, packed(fnd::Array{1, 2}));
    config->updateConfig(url(), true);
    ASSERT_TRUE(waitSettled(1));
    EXPECT_FALSE(config->hasUpdate());
    EXPECT_EQ(cacheBytes(), good);
    EXPECT_EQ(config->getConfig("title", Value()), Value("cached"));

    serve(200, packed(Dict{{"title", "fresh"}}));
    // Moves the whole delay at once, which starts the second attempt, now with a usable reply.
    clock.advance(LCLocalConfigBase::kRetryDelay);
    ASSERT_TRUE(waitAnnounced());
    EXPECT_EQ(config->getConfig("title", Value()), Value("fresh"));
}

TEST_F(ConfigTest, AnUnreadableCacheFallsBackToTheBundleDefault)
{
    writeCache("not packed at all");
    config->updateConfig(QString(), true);
    const Value bundled = fnd::plist::readFile(
        fnd::paths::file(fnd::paths::Bundle, "dir_res/plist_localConfig.plist"));
    // Makes sure the bundled file was really read before it serves as the expected value.
    ASSERT_TRUE(bundled.isDict());
    EXPECT_EQ(Value(config->getConfig()), bundled);
}

TEST_F(ConfigTest, WithoutAnAddressNothingIsDownloadedAndLaterAddressesAreIgnored)
{
    writeCache(packed(Dict{{"title", "cached"}}));
    config->updateConfig(QString(), true);
    EXPECT_EQ(config->getConfig("title", Value()), Value("cached"));
    testsupport::drainEvents();
    EXPECT_EQ(server.totalHits(), 0);

    serve(200, packed(Dict{{"title", "fresh"}}));
    config->updateConfig(url(), true);
    ASSERT_TRUE(waitAnnounced());
    config->updateConfig(server.url("/elsewhere"), true);
    reachability.setStatus(net::Reachability::Status::ViaWiFi);
    testsupport::drainEvents();
    // The total covers every path, so a request to the second address would show here, while
    // hits() counts only the configuration path.
    EXPECT_EQ(server.totalHits(), 1);
}

TEST(ConfigUrl, TheHostComesFromTheEnvironmentOrTheSettings)
{
    // The environment and the standard settings are shared by the whole process, so both are
    // cleared before the test and again after it.
    qunsetenv("QUORVEL_CONFIG_URL");
    fnd::UserDefaults::standard().remove("lc_configHost");
    EXPECT_EQ(LCLocalConfigBase::configUrl(), "");
    fnd::UserDefaults::standard().set("lc_configHost", "conf.example.org/");
    // A bare host gets the https scheme, and its trailing slash is not doubled.
    EXPECT_EQ(LCLocalConfigBase::configUrl(), "https://conf.example.org/zedovavo/zedovavo.2.56.0");
    qputenv("QUORVEL_CONFIG_URL", "http://127.0.0.1:8080");
    // The setting is still there, so this also shows that the environment wins; its own scheme and
    // port are kept.
    EXPECT_EQ(LCLocalConfigBase::configUrl(), "http://127.0.0.1:8080/zedovavo/zedovavo.2.56.0");
    qunsetenv("QUORVEL_CONFIG_URL");
    fnd::UserDefaults::standard().remove("lc_configHost");
}
