// The request test console's run of a search (test mode: the raw reply, the parsed data, the
// request and reply records kept, and the four pages filled from them) against the same
// search through the same engine with test mode off, delivered to a bare delegate. Both
// query a loopback site serving the three-book result page, one query at a time.

#include "engine/network/LPNetWork2.h"
#include "engine/parser/DomModelParser.h"
#include "platform/kit/controls/text_input.h"
#include "ratio_main.h"
#include "workshop/console/LPNetTestCon.h"

#include <httplib.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

namespace {

// One timed iteration covers 50 searches run back to back, so a reported time is for 50 queries
// and not for one. Both benchmarks use this count, which keeps their ratio fair.
constexpr int kQueries = 50;

// The constructor returns only once the server answers, and the destructor stops it before
// joining. The thread uses this object through the captured pointer, so a Site must stay where it
// was built.
struct Site
{
    Site()
    {
        QFile file(QStringLiteral(QUORVEL_BENCH_FIXTURES "/sites/search_three_books/search.html"));
        file.open(QIODevice::ReadOnly);
        // The page is read from disk once and held by the handler, so no request pays for file
        // access. The route matches the path alone; the query string that the search adds does not
        // affect it.
        server.Get("/search.html", [page = file.readAll().toStdString()](const httplib::Request &,
                                                                         httplib::Response &res) {
            res.set_content(page, "text/html; charset=utf-8");
        });
        // Without this, small writes could be held back for acknowledgements, and that delay would
        // swamp the time of a loopback query.
        server.set_tcp_nodelay(true);
        // Binding happens before the thread starts, so the port is already known when
        // searchConfig() puts it into the host address.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~Site()
    {
        // The order matters: stop() makes listen_after_bind() return, and only then can join()
        // finish.
        server.stop();
        thread.join();
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// The server starts on the first call. Both benchmarks reach it through searchConfig() ahead of
// their timed loops, so its start-up is not measured.
Site &site()
{
    static Site s;
    return s;
}

class BenchEngine final : public LPNetWork2
{
public:
    LPNetWorkParser *getParser(const QString &) override
    {
        return &DomModelParser::sharedInstance();
    }
};

fnd::Dict searchConfig()
{
    return fnd::Dict{{"actionID", "searchBook"},
                     {"parserID", "DOM"},
                     {"validConfig", 1},
                     {"host", QStringLiteral("http://127.0.0.1:%1").arg(site().port)},
                     {"httpHeaders", fnd::Dict{{"X-Probe", "p1"}}},
                     {"requestInfo", "/search.html?q=%@keyWord&page=%@pageIndex"},
                     {"responseFormatType", "html"},
                     {"list", "//div[@class='book']"},
                     {"bookName", "//h3/a/text()"},
                     {"author", "//p[@class='author']/span/text()"},
                     {"detailUrl", "//h3/a/@href"},
                     {"desc", "//p[@class='desc']"}};
}

// The console on the bench's engine.
class BenchConsole : public LPNetTestCon
{
public:
    using LPNetTestCon::setEngine;
};

void BM_ConsoleSearch(benchmark::State &state)
{
    auto engine = std::make_shared<BenchEngine>();
    BenchConsole *console = ui::createScreen<BenchConsole>();
    console->setDicModel(searchConfig());
    console->setEngine(engine.get());
    // Asked for ahead of the loop, so that any cost of the first access stays out of the timing.
    console->view();
    for (auto _ : state) {
        for (int q = 0; q < kQueries; ++q) {
            console->onStartEventNoCache();
            // Sleeps until events arrive, then checks again, since one batch of events need not
            // finish the search.
            while (console->isRunning())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!console->tvResponseProcess()->text().contains(QStringLiteral("山海行记")))
                state.SkipWithError("the parsed page lacks the books");
        }
    }
    // Deleted here by hand, while the local engine it was given as a bare pointer is still alive.
    delete console;
}
// Wall-clock time is needed because much of a query passes in waiting and on the server's thread.
// It also adds the "/real_time" suffix that main() uses in the names.
BENCHMARK(BM_ConsoleSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

class Waiter final : public LPNetWorkDelegate
{
public:
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                      const fnd::Dict &) override
    {
        books = response["list"].array().size();
        // Quitting has an effect only on a running loop, so this relies on the reply arriving
        // after exec() has been entered.
        loop.quit();
    }
    QEventLoop loop;
    qsizetype books = 0;
};

void BM_EngineSearch(benchmark::State &state)
{
    auto engine = std::make_shared<BenchEngine>();
    const fnd::Dict config = searchConfig();
    Waiter waiter;
    for (auto _ : state) {
        for (int q = 0; q < kQueries; ++q) {
            const fnd::Dict userInfo{
                {"callback_target", LPNetWorkDelegate::targetValue(&waiter)},
                {"parserParams", fnd::Dict{{"keyWord", QStringLiteral("都市")}}}};
            engine->queryConfig(config, userInfo);
            waiter.loop.exec();
            if (waiter.books != 3) state.SkipWithError("wrong item count");
        }
    }
}
BENCHMARK(BM_EngineSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the default must be set
    // before it. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    return benchsupport::runWithRatios(
        argc, argv, {{"BM_ConsoleSearch/real_time", "BM_EngineSearch/real_time"}});
}
