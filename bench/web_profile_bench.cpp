// What a web profile per book source costs, through the web-view fetcher the app's hidden
// pages go through, on a loopback site:
// - time: a hidden page of a source whose profile is not started (each round a source not
//   seen before: its profile starts, and the page of the source before it goes with its
//   profile) against a hidden page of a source whose profile is started (the same source
//   every time, as every source's page was when all shared one profile);
// - memory: the peak resident memory of this process and the web engine's processes under
//   it (proportional shares, so the libraries every process maps count once) while the pages
//   of ten sources load one after another, against one source's page loaded ten times, each
//   run on a fetcher of its own that closes its pages at the end. It is printed as a ratio
//   line of its own ("PeakTenSources / PeakOneSource"), with the figures in MiB on a
//   "web profiles" line.

#include "engine/webview/LPWebView.h"
#include "engine/webview/LPWebViewManager.h"

#include "ratio_main.h"
#include "support/process_tree_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>

#include <atomic>
#include <thread>

namespace {

// A small page with a script, as the sites of hidden fetches have, on 127.0.0.1.
struct Site
{
    Site()
    {
        server.Get("/page", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<!DOCTYPE html><html><head><title>t</title></head><body><ul>"
                            "<li>一</li><li>二</li><li>三</li></ul><script>"
                            "document.body.dataset.ready = '1';</script></body></html>",
                            "text/html; charset=utf-8");
        });
        // The engine keeps connections open and reuses them.
        server.set_keep_alive_timeout(5);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Site()
    {
        server.stop();
        thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/page").arg(port); }

    httplib::Server server;
    int port = 0;
    std::thread thread;
};

Site &site()
{
    static Site s;
    return s;
}

LPWebViewManager &fetcher()
{
    // Kept to the end of the process, as the app's is.
    static auto *manager =
        new std::shared_ptr<LPWebViewManager>(std::make_shared<LPWebViewManager>(QSize(390, 844)));
    return **manager;
}

// Processes events until done() holds; false after 60 s.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Lets the engine go on for a while: what a page left goes before the next run is measured.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

bool allIdle(const LPWebViewManager &manager)
{
    for (const auto &v : manager.arrWebViewBase())
        if (v->idleTime() <= 0) return false;
    return true;
}

// One hidden page of the source, from the request to the delivery of its script's result;
// the view is back in its pool before the answer. Negative when nothing was delivered.
double hiddenPage(const QString &source, LPWebViewManager &manager = fetcher())
{
    static const fnd::Dict request{{"webView", 1},
                                   {"webViewSniff", 0},
                                   {"webViewJsDelay", 0},
                                   {"webViewJs", "document.title"}};
    auto delivered = std::make_shared<std::atomic<int>>(0);
    QElapsedTimer t;
    t.start();
    manager.requestWithUrl(site().url(), request, fnd::Dict(),
                           fnd::Dict{{"querySourceName", source}, {"parserParams", fnd::Dict()}},
                           [delivered](const std::optional<QByteArray> &data, const UrlResponse &) {
                               *delivered = data && *data == "t" ? 1 : -1;
                           });
    if (!spinUntil([&] { return *delivered != 0; })) return -1;
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!spinUntil([&] { return allIdle(manager); })) return -1;
    return *delivered > 0 ? seconds : -1;
}

int g_sources = 0;

QString newSource()
{
    return QStringLiteral("书源%1").arg(++g_sources);
}

void BM_FirstPageOfASource(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = hiddenPage(newSource());
        if (seconds < 0) return state.SkipWithError("no delivery");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_FirstPageOfASource)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageOfAStartedSource(benchmark::State &state)
{
    const QString source = newSource();
    if (hiddenPage(source) < 0) return state.SkipWithError("no delivery");
    for (auto _ : state) {
        const double seconds = hiddenPage(source);
        if (seconds < 0) return state.SkipWithError("no delivery");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PageOfAStartedSource)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak over ten hidden pages, of ten sources or of one, through a fetcher of their own
// that goes at the end with its pages; 0 when a page failed.
qint64 peakOfTenPages(bool tenSources)
{
    qint64 peak = 0;
    {
        LPWebViewManager own(QSize(390, 844));
        const QString one = newSource();
        for (int i = 0; i < 10; ++i) {
            if (hiddenPage(tenSources ? newSource() : one, own) < 0) return 0;
            peak = std::max(peak, testsupport::treeResidentKiB());
        }
    }
    // The engine's processes of the pages end a moment after them.
    settle(3000);
    return peak;
}

// Runs the two alternately, the order flipping each round, and prints their ratio.
int measureMemory(int rounds)
{
    std::vector<double> ratios;
    std::vector<double> ten, one;
    for (int round = 0; round < rounds; ++round) {
        qint64 a, b;
        if (round % 2 == 0) {
            a = peakOfTenPages(true);
            b = peakOfTenPages(false);
        } else {
            b = peakOfTenPages(false);
            a = peakOfTenPages(true);
        }
        if (a <= 0 || b <= 0) continue;
        ten.push_back(double(a) / 1024);
        one.push_back(double(b) / 1024);
        ratios.push_back(double(a) / double(b));
    }
    if (ratios.empty()) {
        std::fprintf(stderr, "no memory figures: a hidden page was not delivered\n");
        return 1;
    }
    std::printf("web profiles: peak MiB of the app and its web processes, ten sources %.0f, one "
                "source %.0f (medians of %zu rounds)\n",
                benchsupport::median(ten), benchsupport::median(one), ratios.size());
    benchsupport::printRatio("PeakTenSources", "PeakOneSource", ratios);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const char *env = std::getenv("QUORVEL_BENCH_ROUNDS");
    const int memory = measureMemory(std::max(1, env ? std::atoi(env) : 7));
    const int times = benchsupport::runWithRatios(
        argc, argv, {{"BM_FirstPageOfASource/manual_time", "BM_PageOfAStartedSource/manual_time"}});
    // Quit as the app does, so that the pages go while the application is whole.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return memory || times;
}
