/*
 * Checks how book sources listed in the application's configuration reach the store. A test puts a
 * set in place with setConfig() and launches with restart(), or downloads a newer set while
 * running. "olConfigSMInfo" in the defaults holds the application version and set version already
 * dealt with, and the same pair is not imported twice. An entry's conditions decide both whether
 * its sources come in and whether that mark is written.
 */
#include "source_fixture.h"

#include "support/event_loop.h"
#include "support/loopback_server.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

Dict sourceSet(const QString &version, const Array &configs)
{
    return Dict{{"bookSourceModels", Dict{{"version", version}, {"configs", configs}}}};
}

Dict entry(const QString &name, Dict conditions = {})
{
    Dict e{{"models", Dict{{name, Dict{{"sourceName", name},
                                       {"sourceUrl", "https://" + name + ".example.com"}}}}}};
    // Conditions sit beside "models" at the top of the entry, not inside the source's own model.
    e.merge(conditions);
    return e;
}

} // namespace

TEST_F(SourceStoreTest, TheConfiguredSourcesImportOncePerVersion)
{
    // The configuration is put in place before restart(), since the launch is what imports it.
    testsupport::AppServices::setConfig(sourceSet("1", {entry("配置站")}));
    BookSourceModelManager &s = restart();
    EXPECT_TRUE(s.dicModelList().contains("配置站"));
    EXPECT_TRUE(QFile::exists(savePath()));
    EXPECT_EQ(Value(services.defaults->dictionary("olConfigSMInfo")),
              Value(Dict{{"bundleV", "2.56.0"}, {"configV", "1"}}));

    // The user removes it; the same set is not imported again, at a restart or an update.
    s.reset();
    // restart() destroys the store that the earlier reference points to, so only the new reference
    // may be used from here on.
    BookSourceModelManager &again = restart();
    // Stands for a configuration update that brings nothing new: the set is still version "1", so
    // the removed source stays away.
    fnd::NotificationCenter::defaultCenter().post("dLocalConfigUpdatedNotify", true);
    EXPECT_TRUE(again.dicModelList().isEmpty());

    // A new version of the application imports the set once more.
    EXPECT_TRUE(restart("2.57.0").dicModelList().contains("配置站"));
    EXPECT_EQ(services.defaults->dictionary("olConfigSMInfo").value("bundleV"), Value("2.57.0"));
}

TEST_F(SourceStoreTest, ADownloadedConfigurationWithANewSetImportsIt)
{
    testsupport::AppServices::setConfig(sourceSet("1", {entry("配置站")}));
    restart();
    // The handler reads this by reference on a server thread. Declared before the server, it is
    // destroyed after it.
    const Dict next = sourceSet("2", {entry("新配置站")});
    testsupport::LoopbackServer server;
    server.server().Get(LCLocalConfigBase::kConfigPath.toStdString(), [&](const httplib::Request &,
                                                                          httplib::Response &res) {
        // The server goes before the client: no connection left to wait for.
        res.set_header("Connection", "close");
        res.set_content(fnd::json::write(next).toStdString(), "application/json");
    });
    ASSERT_TRUE(server.start());
    services.config->updateConfig(server.url(LCLocalConfigBase::kConfigPath), false);
    // The download finishes later, so the store is polled. The source from set "1" must still be
    // there afterwards: a new set adds to the list and does not replace it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return store->dicModelList().contains("新配置站"); }));
    EXPECT_TRUE(store->dicModelList().contains("配置站"));
    EXPECT_EQ(services.defaults->dictionary("olConfigSMInfo").value("configV"), Value("2"));
}

TEST_F(SourceStoreTest, EntryConditionsDecideTheImportAndTheDoneMark)
{
    // A new installation of this version, first used 1000 s ago; without a configured
    // "inSynchronize" its gate is closed.
    struct Case
    {
        const char *what;
        Dict conditions;
        bool imported;
        bool marked;
    };
    // One condition that holds is enough: in the last row "oldUser" fails but 10 s of use is
    // reached. A closed gate still leaves the mark, while conditions not met yet leave none.
    const Case cases[] = {
        {"no condition", {}, true, true},
        {"gate value differs: skipped, still marked", {{"useInSynchronize", true}}, false, true},
        {"gate value equal", {{"useInSynchronize", false}}, true, true},
        {"an old user only: not yet", {{"oldUser", ""}}, false, false},
        {"used long enough", {{"miniTime", 500}}, true, true},
        {"not used long enough", {{"miniTime", 5000}}, false, false},
        {"an app that can be opened",
         {{"needApp", Array{"weixin://", "https://example.com"}}},
         true,
         true},
        {"no app that can be opened", {{"needApp", Array{"weixin://"}}}, false, false},
        {"any condition that holds", {{"oldUser", ""}, {"miniTime", 10}}, true, true},
    };
    // The desktop of this test opens web addresses only (the app asks the interface layer).
    BookSourceModelManager::setCanOpenUrlCheck(
        [](const QUrl &url) { return url.scheme() == QLatin1String("https"); });
    // Time of use is measured on the manual clock, so 1000 s passes a "miniTime" of 500 and falls
    // short of 5000.
    clock.advance(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.reset();
        QFile::remove(savePath());
        // Every case uses set version "7", so a mark left by the case before would block the
        // import, just as a leftover store file could make a source look imported.
        services.defaults->remove("olConfigSMInfo");
        testsupport::AppServices::setConfig(sourceSet("7", {entry("条件站", c.conditions)}));
        restart();
        EXPECT_EQ(store->dicModelList().contains("条件站"), c.imported);
        EXPECT_EQ(services.defaults->contains("olConfigSMInfo"), c.marked);
    }
    // The check is static and would outlive this test, so it is cleared for the tests that follow.
    BookSourceModelManager::setCanOpenUrlCheck({});
}

TEST_F(SourceStoreTest, AnEmptySetOnlyMarksItsVersion)
{
    testsupport::AppServices::setConfig(Dict{{"bookSourceModels", Dict{{"version", "3"}}}});
    restart();
    EXPECT_TRUE(store->dicModelList().isEmpty());
    EXPECT_EQ(services.defaults->dictionary("olConfigSMInfo").value("configV"), Value("3"));
    // With no entries there is nothing to add, so the version is marked without announcing a
    // changed list.
    EXPECT_EQ(listUpdates, 0);
}
