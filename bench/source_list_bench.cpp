// The book-source list's search, typed letter by letter into the list screen open over a
// 5,000-source store: each key filters the sources, rebuilds the pinned and type sections,
// reloads the table and counts the rows in the title, as the screen does on every change of
// the search text; against a QSortFilterProxyModel filtering the same names (and hosts) key
// by key. Clearing the search between rounds is left out of both. Goal: 1.5 or less.
//
// The check of 50 sources on a loopback site, from its start to its end alert (the screen's
// HUD and table, one query at a time through the query engine, each source passing at its
// first answer), against the same 50 queries sent to the engine one after another by a bare
// delegate. Goal: 1.3 or less.

#include "ratio_main.h"

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/app_services.h"
#include "ui/bases/UiServices.h"
#include "workshop/WorkshopServices.h"
#include "workshop/check/ConfigSourceCheckVC.h"
#include "workshop/list/ConfigSourceModelListCon.h"

#include <httplib.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

struct Store
{
    QStringList names;
    fnd::Dict models;
};

const Store &sources()
{
    static const Store s = [] {
        Store made;
        const char *types[] = {"text", "comic", "audio", "video"};
        for (int i = 0; i < 5000; ++i) {
            const QString name = QStringLiteral("listed%1").arg(i);
            fnd::Dict model{{"sourceName", name},
                            {"sourceUrl", QStringLiteral("https://site%1.example").arg(i)},
                            {"sourceType", QString::fromLatin1(types[i % 4])},
                            {"enable", true},
                            {"weight", 5}};
            if (i % 50 == 0) model.set("toTop", QStringLiteral("%1").arg(i));
            made.names.append(name);
            made.models.set(name, model);
        }
        return made;
    }();
    return s;
}

const QString kTyped = QStringLiteral("site42");

// ---- The check

constexpr int kChecked = 50;

// Fifty sources whose searches answer from a loopback site with a short JSON list.
struct CheckSetup
{
    CheckSetup()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        kit::setAnimationsEnabled(false);
        server.Get(R"(/s/\d+)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(
                R"({"books":[{"name":"书一","author":"甲"},{"name":"书二","author":"乙"}]})",
                "application/json");
        });
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();

        services = std::make_unique<testsupport::AppServices>();
        testsupport::AppServices &s = *services;
        shelf = std::make_unique<BookShelfManager>(
            s.root() + QStringLiteral("/bookShelf.plist"),
            BookShelfManager::Services{*s.app, *s.settings, *s.device, *s.defaults, *s.records,
                                       *s.books});
        store = std::make_unique<BookSourceModelManager>(
            s.root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*s.config, *s.device, *s.app, *s.defaults, *shelf});
        engine = BookQueryManager::create({*s.config, *s.app, *s.settings, *store, *s.books});
        ui::UiServices::install(
            {s.config.get(), s.settings.get(), s.device.get(), nullptr, nullptr, nullptr});
        install(*store);

        const QString host = QStringLiteral("http://127.0.0.1:%1").arg(port);
        fnd::Dict models;
        for (int i = 0; i < kChecked; ++i) {
            const QString name = QStringLiteral("source%1").arg(i);
            const fnd::Dict search{
                {"validConfig", 1},  {"actionID", "searchBook"},
                {"parserID", "DOM"}, {"responseFormatType", "json"},
                {"host", host},      {"requestInfo", QStringLiteral("/s/%1?k=%@keyWord").arg(i)},
                {"list", "books"},   {"bookName", "name"},
                {"author", "author"}};
            models.set(name, fnd::Dict{{"sourceName", name},
                                       {"sourceUrl", host},
                                       {"enable", true},
                                       {"weight", 5},
                                       {"searchBook", search}});
            names.append(name);
            searches.append(search);
        }
        store->addModels(models, true, false, false, false, false);
        // The list's search runs over a store of its own, the 5,000 sources.
        listStore = std::make_unique<BookSourceModelManager>(
            s.root() + QStringLiteral("/listSources.qbs"),
            BookSourceModelManager::Services{*s.config, *s.device, *s.app, *s.defaults, *shelf});
        listStore->addModels(sources().models, true, false, false, false, false);

        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        nav = new kit::NavigationController(new kit::ViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    ~CheckSetup()
    {
        server.stop();
        thread.join();
    }

    // Opens the check screen over every source and times its run, from the start to the end
    // alert (seconds); the screen goes after. failed: the sources that failed.
    double check(qsizetype &failed)
    {
        auto *screen = ConfigSourceCheckVC::create();
        screen->setSourceNames(names);
        nav->pushViewController(screen, false);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        screen->start();
        while (screen->isChecking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        failed = screen->arrFailName().size();
        kit::Driver(window.get()).answerAlert(QStringLiteral("不处理"));
        QCoreApplication::processEvents();
        return seconds;
    }

    kit::Driver driver() const { return kit::Driver(window.get()); }
    // The store the workshop's screens show.
    void install(BookSourceModelManager &shown)
    {
        workshop::WorkshopServices::install({.store = &shown,
                                             .shelf = shelf.get(),
                                             .engine = engine.get(),
                                             .app = services->app.get(),
                                             .records = services->records.get()});
    }

    QTemporaryDir home;
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    std::unique_ptr<BookSourceModelManager> listStore;
    std::shared_ptr<BookQueryManager> engine;
    QStringList names;
    QList<fnd::Dict> searches;
    std::unique_ptr<kit::Window> window;
    kit::NavigationController *nav = nullptr;
};

void openList(CheckSetup &s, ConfigSourceModelListCon *list)
{
    s.install(*s.listStore);
    s.nav->pushViewController(list, false);
    QCoreApplication::processEvents();
    list->searchBar()->textField()->becomeFirstResponder();
    QCoreApplication::processEvents();
}

void closeList(CheckSetup &s)
{
    s.nav->popViewController(false);
    QCoreApplication::processEvents();
    s.install(*s.store);
}

CheckSetup &checkSetup()
{
    static CheckSetup *s = [] {
        auto *made = new CheckSetup;
        // The first run opens the connections and starts the engine's workers for both sides.
        qsizetype failed = 0;
        made->check(failed);
        return made;
    }();
    return *s;
}

// ---- The search

void BM_SourceListSearch(benchmark::State &state)
{
    // The list screen open over the store, its search field focused; each key typed into it
    // filters the names, rebuilds the sections and reloads the table, as a person types.
    CheckSetup &s = checkSetup();
    auto *list = ConfigSourceModelListCon::create();
    openList(s, list);
    for (auto _ : state) {
        for (const QChar c : kTyped)
            s.driver().typeText(QString(c));
        state.PauseTiming();
        state.counters["rows"] = double(list->title().section(u'(', 1).chopped(1).toInt());
        list->searchBar()->setText(QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    closeList(s);
}
BENCHMARK(BM_SourceListSearch)->Unit(benchmark::kMillisecond);

void BM_ProxyModelSearch(benchmark::State &state)
{
    // The proxy filters the text a row would be searched by: name and host.
    QStringList rows;
    for (const QString &name : sources().names)
        rows.append(name + u' ' + sources().models.value(name)["sourceUrl"].toString());
    QStringListModel model(rows);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseSensitive);
    for (auto _ : state) {
        for (qsizetype n = 1; n <= kTyped.size(); ++n) {
            proxy.setFilterFixedString(kTyped.left(n));
            benchmark::DoNotOptimize(proxy.rowCount());
        }
        state.PauseTiming();
        state.counters["rows"] = double(proxy.rowCount());
        proxy.setFilterFixedString(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProxyModelSearch)->Unit(benchmark::kMillisecond);

void BM_SourceCheck(benchmark::State &state)
{
    CheckSetup &s = checkSetup();
    qsizetype failed = 0;
    for (auto _ : state)
        state.SetIterationTime(s.check(failed));
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_SourceCheck)->Unit(benchmark::kMillisecond)->UseManualTime();

// The check's first query of each source, sent as the check sends it, the next one when the
// answer is in.
struct Sequential final : LPNetWorkDelegate
{
    std::atomic<bool> answered{false};
    int passed = 0;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                      const fnd::Dict &) override
    {
        if (!response.isNil()) ++passed;
        answered = true;
    }
};

void BM_EngineQueriesInTurn(benchmark::State &state)
{
    CheckSetup &s = checkSetup();
    Sequential delegate;
    for (auto _ : state) {
        delegate.passed = 0;
        for (qsizetype i = 0; i < s.searches.size(); ++i) {
            delegate.answered = false;
            s.engine->queryConfig(
                s.searches.at(i),
                fnd::Dict{{"callback_target", LPNetWorkDelegate::targetValue(&delegate)},
                          {"parserParams", fnd::Dict{{"pageIndex", 1},
                                                     {"offset", 0},
                                                     {"keyWord", QStringLiteral("穿越")}}},
                          {"tryCount", 2},
                          {"querySourceName", s.names.at(i)}});
            while (!delegate.answered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    state.counters["passed"] = delegate.passed;
}
BENCHMARK(BM_EngineQueriesInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsupport::runWithRatios(
        argc, argv,
        {{"BM_SourceListSearch", "BM_ProxyModelSearch"},
         {"BM_SourceCheck/manual_time", "BM_EngineQueriesInTurn/real_time"}});
}
