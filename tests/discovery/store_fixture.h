/*
 * Builds the manager chain bottom up on a running loopback server, fills the store with sources
 * whose addresses point at that server, then publishes the managers to the homes through
 * DiscoveryServices. The homes reach other screens by registered controller name, so a button
 * press in a test pushes one of the fakes, and the test reads back what the home wrote into its
 * properties. The source picker is the exception: it is handed over as a pointer and answers when
 * the test calls the stored callback. TearDown undoes this in an order that lets running work
 * finish while the managers still exist.
 */
#pragma once
// The store homes, the reviews and the right side menu over the real engine: the app's
// services in the test's folders, a book-source store holding the "store_homes" sources
// (a comic source of weight 9, a disabled one of weight 50, one of weight 0 and two text
// sources of weight 2) pointed at their loopback site, and recording stand-ins registered
// for the screens of other layers (search, book detail, book lists, reading history) and
// for the source picker; the multi-source search runs for real.

#include "../ui/ui_fixture.h"

#include "discovery/DiscoveryServices.h"
#include "discovery/DiscoveryServices.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"
#include "ui/bases/LCViewControllerBase.h"

#include <QDir>

// The Q_PROPERTY declarations let an opener set these values by name through Qt's meta-object
// system, without knowing this type. A test casts nav->topViewController() to it and compares
// searchSourceName() with the source of the home that opened it.
class FakeStoreSearch : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QString searchTextOutSide READ searchTextOutSide WRITE setSearchTextOutSide)
    Q_PROPERTY(QString searchSourceName READ searchSourceName WRITE setSearchSourceName)
public:
    static FakeStoreSearch *create() { return ui::createScreen<FakeStoreSearch>(); }
    QString searchTextOutSide() const { return m_text; }
    void setSearchTextOutSide(const QString &v) { m_text = v; }
    QString searchSourceName() const { return m_source; }
    void setSearchSourceName(const QString &v) { m_source = v; }

private:
    QString m_text, m_source;
};

// Keeps the book as the plain fnd::Value it was given, so whatever the opener passed can be
// inspected unchanged.
class FakeStoreBookDetail : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicBook READ dicBook WRITE setDicBook)
public:
    static FakeStoreBookDetail *create() { return ui::createScreen<FakeStoreBookDetail>(); }
    fnd::Value dicBook() const { return m_book; }
    void setDicBook(const fnd::Value &v) { m_book = v; }

private:
    fnd::Value m_book;
};

// Stands in for the book-list screen of the lists' work ("ShudanListCon").
class FakeStoreShudanList : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName)
    Q_PROPERTY(fnd::Value dicConfig READ dicConfig WRITE setDicConfig)
    Q_PROPERTY(bool search READ search WRITE setSearch)
public:
    static FakeStoreShudanList *create() { return ui::createScreen<FakeStoreShudanList>(); }
    QString sourceName() const { return m_source; }
    void setSourceName(const QString &v) { m_source = v; }
    fnd::Value dicConfig() const { return m_config; }
    void setDicConfig(const fnd::Value &v) { m_config = v; }
    bool search() const { return m_search; }
    void setSearch(bool v) { m_search = v; }

private:
    QString m_source;
    fnd::Value m_config;
    // Starts false, so a test that finds it true knows the opener set it.
    bool m_search = false;
};

// Takes no input. Besides standing in for the history screen, it serves as a neutral page to push
// over a home and pop again.
class FakeStoreHistory : public LCViewControllerBase
{
    Q_OBJECT
public:
    static FakeStoreHistory *create() { return ui::createScreen<FakeStoreHistory>(); }
};

// Records what the homes ask of the picker; the test answers.
class FakeStorePicker : public discovery::SourcePicker
{
public:
    // Returns without choosing, so the home is left waiting until the test calls answer. The
    // request is logged as action and current source, for example "bookWorld/书海阁". The view
    // controller argument is ignored.
    void pickSource(kit::ViewController *, const QString &actionType, const QString &current,
                    std::function<void(const QString &)> chosen) override
    {
        asked << actionType + QLatin1Char('/') + current;
        answer = std::move(chosen);
    }
    QStringList asked;
    // Holds the callback of the latest request; a new request replaces it. It is empty until the
    // first one, and calling an empty std::function throws, so check asked before answering.
    std::function<void(const QString &)> answer;
};

class StoreTest : public UiTest
{
protected:
    void SetUp() override
    {
        // The services member used by everything below comes from the base class, so the base
        // set-up has to run first.
        UiTest::SetUp();
        configure({});
        // With a limit of one, cpp-httplib closes a connection after one request, so no server
        // worker sits waiting on an idle client.
        server.server().set_keep_alive_max_count(1);
        ASSERT_TRUE(server.start());
        // The order of these managers matters: the shelf goes into the model store, the store into
        // books, queries and search, and queries into search. Each statement dereferences pointers
        // set by the ones before it, so moving one up would dereference null.
        shelf = std::make_unique<BookShelfManager>(
            services->root() + QStringLiteral("/qvfolder/bookShelf.plist"),
            BookShelfManager::Services{*services->app, *services->settings, *services->device,
                                       *services->defaults, *services->records, *services->books});
        store = std::make_unique<BookSourceModelManager>(
            services->root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*services->config, *services->device, *services->app,
                                             *services->defaults, *shelf});
        books = std::make_unique<BookSourceManagerBase>(*store, *services->app);
        queries = BookQueryManager::create(
            {*services->config, *services->app, *services->settings, *store, *services->books});
        search = std::make_unique<BookSourceManager>(BookSourceManager::Services{
            *store, *services->app, *services->config, *services->device, *shelf, *queries, {}});
        // Needs the started server for its base URL and the store to receive the models, and comes
        // before the homes can see either.
        loadSources();
        // These are borrowed pointers: the fixture keeps ownership, and TearDown installs an empty
        // set before the members are destroyed.
        discovery::DiscoveryServices::install({.app = services->app.get(),
                                               .store = store.get(),
                                               .engine = queries.get(),
                                               .merger = books.get(),
                                               .defaults = services->defaults.get(),
                                               .search = search.get(),
                                               .picker = &picker});
        // The names are the contract with the homes. The registry is shared, so a home that opens
        // "ShudanListCon" gets the fake registered here.
        kit::Registry &registry = kit::Registry::shared();
        registry.registerController<FakeStoreSearch>(QStringLiteral("BookSearchController"));
        registry.registerController<FakeStoreBookDetail>(QStringLiteral("BookDetailController"));
        registry.registerController<FakeStoreShudanList>(QStringLiteral("ShudanListCon"));
        registry.registerController<FakeStoreHistory>(QStringLiteral("ReadHistoryCon"));
    }
    // The search is stopped first, while the managers it works with are still alive. Waiting for
    // the global queue comes last, so background blocks end before the members are destroyed,
    // which happens after this method returns.
    void TearDown() override
    {
        search->stopSearch();
        UiTest::TearDown();
        discovery::DiscoveryServices::install({});
        fnd::dispatch::waitForGlobal();
    }

    // Reads a dictionary of source name to model and redirects each address in it to the loopback
    // server before the store sees it. The writes go through const loop references and still land
    // in models, because dict() gives access to shared contents rather than a copy.
    void loadSources()
    {
        const fnd::Dict models =
            fnd::json::parse(fnd::files::readAll(
                                 QStringLiteral(QUORVEL_FIXTURES_DIR "/sources/store_homes.json")))
                .dict();
        for (const auto &[name, model] : models) {
            model.dict().set(QStringLiteral("sourceUrl"), server.baseUrl());
            for (const auto &[key, config] : model.dict()) {
                // Skips plain values such as the sourceUrl string set just above; only nested
                // dictionaries are action configs with a host.
                if (!config.isDict()) continue;
                // These two actions hold a dictionary of tabs, title to config, and each tab
                // carries its own host. Other actions are a single config, so their host sits one
                // level higher.
                if (key == QLatin1String("bookWorld") || key == QLatin1String("shudanList")) {
                    for (const auto &[title, tab] : config.dict())
                        tab.dict().set(QStringLiteral("host"), server.baseUrl());
                } else {
                    config.dict().set(QStringLiteral("host"), server.baseUrl());
                }
            }
        }
        store->addModels(models, true, false, false, false, false);
    }

    // Lets time pass on the clock, then waits for the engine's replies to arrive.
    void wait(double seconds)
    {
        driver.advanceClock(seconds);
        driver.waitForAnimations();
    }
    // Runs pending animations before each check, since a reply may show in the views only after
    // them. The condition can be called many times, so it should only look and not change
    // anything. The result tells whether it came true.
    bool settle(const std::function<bool()> &done)
    {
        return testsupport::waitUntil([&] {
            driver.waitForAnimations();
            return done();
        });
    }
    // mkpath creates missing parents and succeeds when the folder exists, so whichever test saves
    // first can do so.
    static QString screenshotPath(const QString &name)
    {
        const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name;
    }

    // Members are destroyed in reverse order, so search and queries go before the store and shelf
    // they were built from, and the picker and server go last. Keep new members below what they
    // depend on.
    FakeStorePicker picker;
    testsupport::LoopbackServer server{QStringLiteral("store_homes")};
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    std::unique_ptr<BookSourceManagerBase> books;
    std::shared_ptr<BookQueryManager> queries;
    std::unique_ptr<BookSourceManager> search;
};
