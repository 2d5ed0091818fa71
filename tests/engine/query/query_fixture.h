#pragma once
// The app's real services, a book-source store and a shelf in the test's own folders, with
// a manual clock, for the chapter query manager and its parts.

#include "support/app_services.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "storage/shelf/BookShelfManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// One delivery as the delegate saw it.
struct Delivery
{
    fnd::Value response;
    fnd::Dict config;
    fnd::Dict userInfo;
    bool onMainThread = false;
};

class RecordingDelegate final : public LPNetWorkDelegate
{
public:
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override
    {
        deliveries.push_back({response, config, userInfo, fnd::dispatch::isMainThread()});
    }
    // Waits for the n-th delivery (1-based) and answers it.
    Delivery wait(size_t n = 1)
    {
        const bool arrived = testsupport::waitUntil([&] { return deliveries.size() >= n; });
        EXPECT_TRUE(arrived) << "no delivery " << n;
        return arrived ? deliveries[n - 1] : Delivery{};
    }
    fnd::Value target() { return LPNetWorkDelegate::targetValue(this); }

    std::vector<Delivery> deliveries; // main thread
};

// The three fixture sites on loopback servers: "novel_gbk" (HTML in GBK), "book_api"
// (JSON) and "book_feed" (XML), with their book sources pointed at them.
class FixtureSites
{
public:
    FixtureSites()
    {
        for (const char *name : {"novel_gbk", "book_api", "book_feed"}) {
            auto server = std::make_unique<testsupport::LoopbackServer>(QString::fromLatin1(name));
            // One request per connection: an idle kept-alive connection would hold the
            // server's shutdown for its whole time-out.
            server->server().set_keep_alive_max_count(1);
            EXPECT_TRUE(server->start());
            m_servers[name] = std::move(server);
        }
    }

    testsupport::LoopbackServer &site(const std::string &name) { return *m_servers.at(name); }

    // Name -> source record, every address pointing at its server.
    fnd::Dict sources()
    {
        const fnd::Dict models =
            fnd::json::parse(fnd::files::readAll(
                                 QStringLiteral(QUORVEL_FIXTURES_DIR "/search/three_sites.json")))
                .dict();
        for (const auto &[name, model] : models) {
            const QString base = site(name.toStdString()).baseUrl();
            model.dict().set(QStringLiteral("sourceUrl"), base);
            for (const auto &[key, config] : model.dict()) {
                if (config.isDict()) config.dict().set(QStringLiteral("host"), base);
            }
        }
        return models;
    }

    int totalHits() const
    {
        int hits = 0;
        for (const auto &[name, server] : m_servers)
            hits += server->totalHits();
        return hits;
    }

private:
    std::map<std::string, std::unique_ptr<testsupport::LoopbackServer>> m_servers;
};

class QueryTest : public ::testing::Test
{
public:
    // A source of the given type with the configs given (each made usable).
    static fnd::Dict source(const QString &name, const QString &type = QStringLiteral("text"),
                            const fnd::Dict &configs = {})
    {
        fnd::Dict model{{"sourceName", name},
                        {"sourceUrl", "https://" + name + ".example.com"},
                        {"sourceType", type},
                        {"enable", true},
                        {"weight", 5}};
        for (const auto &[action, config] : configs) {
            fnd::Dict usable = config.dict().deepCopy();
            usable.set(QStringLiteral("validConfig"), 1);
            usable.set(QStringLiteral("actionID"), action);
            model.set(action, usable);
        }
        return model;
    }

protected:
    void addSources(const fnd::Array &models)
    {
        fnd::Dict byName;
        for (const fnd::Value &model : models)
            byName.set(model["sourceName"].toString(), model);
        store->addModels(byName, true, false, false, false, false);
    }

    // The demo's book sources of a fixture file ("sources/NAME.json"), pointed at the site.
    void addDemoSources(const QString &name, const testsupport::LoopbackServer &site)
    {
        fnd::Dict models =
            fnd::json::parse(fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/sources/") +
                                                 name + QStringLiteral(".json")))
                .dict();
        for (const auto &[sourceName, model] : models) {
            model.dict().set(QStringLiteral("sourceUrl"), site.baseUrl());
            for (const auto &[key, config] : model.dict())
                if (config.isDict()) config.dict().set(QStringLiteral("host"), site.baseUrl());
        }
        store->addModels(models, true, false, false, false, false);
    }

    // A multi-source book known to the given sources, the first in use.
    fnd::Dict book(const QString &name, const QString &author, const QStringList &sources)
    {
        fnd::Dict record{{"bookName", name}, {"author", author}};
        for (const QString &s : sources)
            books.addSuccessSource(s, fnd::Dict{{"bookId", s + "-1"}, {"detailUrl", "/book/" + s}},
                                   record);
        return record;
    }

    fnd::ManualClock clock{1750000000};
    fnd::ScopedClock scopedClock{&clock};
    testsupport::AppServices services;
    std::unique_ptr<BookShelfManager> shelf = std::make_unique<BookShelfManager>(
        services.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
        BookShelfManager::Services{*services.app, *services.settings, *services.device,
                                   *services.defaults, *services.records, *services.books});
    std::unique_ptr<BookSourceModelManager> store = std::make_unique<BookSourceModelManager>(
        services.root() + QStringLiteral("/sourceModelList.qbs"),
        BookSourceModelManager::Services{*services.config, *services.device, *services.app,
                                         *services.defaults, *shelf});
    BookSourceManagerBase books{*store, *services.app};
    std::shared_ptr<BookQueryManager> engine = BookQueryManager::create(
        {*services.config, *services.app, *services.settings, *store, *services.books});
};
