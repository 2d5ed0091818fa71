/*
 * Gives the list screens a working engine over a local site for the length of one test. SetUp
 * builds the services from the bottom up, points the source models at the loopback server and
 * installs the lot as the discovery services; TearDown takes them out again before the members are
 * destroyed. A test then pushes a screen, moves the test clock with wait and polls with settle
 * until replies have come in. The server answers on its own threads, so what its handler shares
 * with the test is either atomic or behind wordsMutex.
 */
#pragma once
// The list screens over the real engine: the app's services in the test's folders, a
// book-source store holding the "store_lists" source pointed at its loopback site, the
// query engine, and recording stand-ins registered as the book detail and the search screens.

#include "../ui/ui_fixture.h"

#include "discovery/DiscoveryServices.h"
#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"
#include "ui/bases/LCViewControllerBase.h"

#include <QDebug>
#include <QDir>

#include <atomic>
#include <mutex>

// Stands where screens expect the controller registered as "BookDetailController" and just keeps
// the book it is given, so a test can compare it with the row that was opened.
class FakeListsBookDetail : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicBook READ dicBook WRITE setDicBook)
public:
    static FakeListsBookDetail *create() { return ui::createScreen<FakeListsBookDetail>(); }
    fnd::Value dicBook() const { return m_book; }
    void setDicBook(const fnd::Value &v) { m_book = v; }

private:
    fnd::Value m_book;
};

class FakeListsBookSearch : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QString searchTextOutSide READ searchTextOutSide WRITE setSearchTextOutSide)
public:
    static FakeListsBookSearch *create() { return ui::createScreen<FakeListsBookSearch>(); }
    QString searchTextOutSide() const { return m_text; }
    void setSearchTextOutSide(const QString &v) { m_text = v; }

private:
    QString m_text;
};

class ListsTest : public UiTest
{
protected:
    // The order matters: the server has to run before its address is written into the models, and
    // the models have to be in the store before a screen asks for them.
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
        // Page 3 of the full list fails while failPage3 is set.
        server.setPreRouting([this](const httplib::Request &req, httplib::Response &res) {
            // Runs before the server's own routing. Handled ends the request here with the 500;
            // Unhandled further down lets the usual answer go out.
            if (req.path == "/list/all_all/3.json" && failPage3) {
                res.status = 500;
                return httplib::Server::HandlerResponse::Handled;
            }
            // Notes the word and falls through, so the search is still answered as usual.
            if (req.path == "/shudan/search/1.json") {
                std::lock_guard lock(wordsMutex);
                searchedWords.append(QString::fromStdString(req.get_param_value("kw")));
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // One request per connection: a kept-alive connection would otherwise hold a server worker
        // while idle.
        server.server().set_keep_alive_max_count(1);
        // A failure here leaves SetUp at once, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(server.start());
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
        const fnd::Dict models =
            fnd::json::parse(fnd::files::readAll(
                                 QStringLiteral(QUORVEL_FIXTURES_DIR "/sources/store_lists.json")))
                .dict();
        // A Dict is a handle to shared contents, so setting through the const reference changes
        // the very models passed to addModels below. "sourceUrl" is set before the inner loop
        // starts, and that loop changes nested dicts and not the one it walks.
        for (const auto &[name, model] : models) {
            model.dict().set(QStringLiteral("sourceUrl"), server.baseUrl());
            for (const auto &[key, config] : model.dict()) {
                if (config.isDict()) config.dict().set(QStringLiteral("host"), server.baseUrl());
            }
        }
        store->addModels(models, true, false, false, false, false);
        // No multi-source search: these screens then have none to stop.
        discovery::DiscoveryServices::install({.app = services->app.get(),
                                               .store = store.get(),
                                               .engine = queries.get(),
                                               .merger = books.get()});
        kit::Registry::shared().registerController<FakeListsBookDetail>(
            QStringLiteral("BookDetailController"));
        kit::Registry::shared().registerController<FakeListsBookSearch>(
            QStringLiteral("BookSearchController"));
    }
    void TearDown() override
    {
        // The screens go first, while the services they use are still installed; then the pointers
        // are cleared, and background jobs are waited for because the members they may use are
        // destroyed right after this.
        UiTest::TearDown();
        discovery::DiscoveryServices::install({});
        fnd::dispatch::waitForGlobal();
    }

    fnd::Dict action(const QString &actionID)
    {
        return store->dicModelList()[QStringLiteral("store_lists")][actionID].dict();
    }
    // Lets time pass on the clock, then waits for the engine's replies to arrive.
    void wait(double seconds)
    {
        driver.advanceClock(seconds);
        driver.waitForAnimations();
    }
    // Replies cross a real socket, which advancing the test clock does not speed up, so this polls
    // in real time. Animations are finished before each check, and the result is false if the
    // condition is not met.
    bool settle(const std::function<bool()> &done)
    {
        return testsupport::waitUntil([&] {
            driver.waitForAnimations();
            return done();
        });
    }
    static QString screenshotPath(const QString &name)
    {
        const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name;
    }

    // Hands out a copy made under the lock, as the server's handler may be appending meanwhile.
    QStringList words()
    {
        std::lock_guard lock(wordsMutex);
        return searchedWords;
    }

    std::atomic<bool> failPage3{false};
    std::mutex wordsMutex;
    QStringList searchedWords; // the words of the book-list searches the site was asked
    // Members are destroyed in reverse order, so the engine and the merger go before the store,
    // the store before the shelf, and the server last.
    testsupport::LoopbackServer server{QStringLiteral("store_lists")};
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    std::unique_ptr<BookSourceManagerBase> books;
    std::shared_ptr<BookQueryManager> queries;
};
