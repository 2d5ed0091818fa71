// 100 sequential "searchBook" queries through the whole query engine (request template,
// URL checks, HTTP over loopback, decoding, HTML parse, rules, judging, delivery to a
// delegate on the main thread; no delay, no cache), against a plain loop that does the
// same GETs with the curl easy API and the same libxml2 parse and XPath queries.
//
// Two sites: a result page of 20 books (about 60 KB, the size of a real one) and a page of
// three books, where the engine's fixed cost per query weighs most. Each benchmark
// reports queries per second (items_per_second), CPU time per query and the process's peak
// resident memory so far (getrusage).

#include "engine/network/LPNetWork2.h"
#include "engine/parser/DomModelParser.h"
#include "platform/foundation/gzip.h"
#include "ratio_main.h"
#include "xpath_baseline.h"

#include <curl/curl.h>
#include <httplib.h>
#include <libxml/HTMLparser.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kQueries = 100;

std::string searchPage(int items)
{
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>搜索结果</title>"
                       "<script>var ad = 1;</script></head><body><ul class=\"nav\">";
    for (int i = 0; i < 30; ++i)
        page += "<li><a href=\"/sort/" + std::to_string(i) + "/\">分类" + std::to_string(i) +
                "</a></li>";
    page += "</ul><div class=\"result-list\">";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(1000 + i);
        page += "<div class=\"result-item\"><a href=\"/book/" + n + "/\"><img src=\"/cover/" + n +
                ".jpg\"></a><h3><a href=\"/book/" + n + "/\">书名" + n +
                "</a></h3><p class=\"author\">作者：<span>作者" + n +
                "</span></p><p class=\"intro\">";
        for (int k = 0; k < 16; ++k)
            page += "这是一段很长的简介文字，讲述了主角的成长与冒险。";
        page += "</p><p class=\"latest\">最新：<a href=\"/book/" + n +
                "/99.html\">第九十九章 终章</a></p></div>\n";
    }
    return page + "</div><div class=\"footer\">版权所有</div></body></html>";
}

// The loopback site: /big (20 books) and /small (3 books), whatever the query string. Pages
// go out gzipped, as real sites send them, compressed once beforehand so that the server's
// own compression does not dominate the timings of both sides.
struct Site
{
    Site()
    {
        for (const auto &[path, page] : {std::pair{"/big", &big}, std::pair{"/small", &small}}) {
            const QByteArray zipped = fnd::gzip::compress(QByteArray::fromStdString(*page));
            server.Get(path, [body = zipped.toStdString()](const httplib::Request &,
                                                           httplib::Response &res) {
                res.set_header("Content-Encoding", "gzip");
                // A type the server does not compress again.
                res.set_content(body, "application/octet-stream");
            });
        }
        // Headers and body leave in separate writes; without this each reply waits for the
        // client's delayed acknowledgement.
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~Site()
    {
        server.stop();
        thread.join();
    }
    std::string url(const char *path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    const std::string big = searchPage(20);
    const std::string small = searchPage(3);
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

Site &site()
{
    static Site s;
    return s;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Queries per second come from SetItemsProcessed; beside them the process's CPU time per
// query on all threads (the server's included, the same for both sides) and the peak
// resident memory so far.
void report(benchmark::State &state, double cpuAtStart)
{
    const double queries = double(state.iterations()) * kQueries;
    state.SetItemsProcessed(int64_t(queries));
    state.counters["cpu_us_per_query"] = (processCpuSeconds() - cpuAtStart) / queries * 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// ---- The query engine

class BenchEngine final : public LPNetWork2
{
public:
    LPNetWorkParser *getParser(const QString &) override
    {
        return &DomModelParser::sharedInstance();
    }
};

class Waiter final : public LPNetWorkDelegate
{
public:
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                      const fnd::Dict &) override
    {
        books = response["list"].array().size();
        loop.quit();
    }
    QEventLoop loop;
    qsizetype books = 0;
};

void runEngine(benchmark::State &state, const char *path, qsizetype items)
{
    auto engine = std::make_shared<BenchEngine>();
    fnd::Dict config{
        {"actionID", "searchBook"},
        {"parserID", "DOM"},
        {"validConfig", 1},
        {"host", QString::fromStdString(site().url(""))},
        {"requestInfo",
         QStringLiteral("%1?q=%@keyWord&page=%@pageIndex").arg(QString::fromLatin1(path))},
        {"responseFormatType", "html"},
        {"list", xpathbaseline::kListRule}};
    for (const auto &rule : xpathbaseline::kItemRules)
        config.set(rule[0], rule[1]);
    Waiter waiter;
    const double cpu = processCpuSeconds();
    for (auto _ : state) {
        for (int q = 0; q < kQueries; ++q) {
            const fnd::Dict userInfo{
                {"callback_target", LPNetWorkDelegate::targetValue(&waiter)},
                {"parserParams", fnd::Dict{{"keyWord", QStringLiteral("书名")}}}};
            engine->queryConfig(config, userInfo);
            waiter.loop.exec();
            if (waiter.books != items) state.SkipWithError("wrong item count");
        }
    }
    report(state, cpu);
}

void BM_EnginePage20(benchmark::State &state)
{
    runEngine(state, "/big", 20);
}
void BM_EnginePage3(benchmark::State &state)
{
    runEngine(state, "/small", 3);
}

// ---- The baseline: curl easy API and libxml2

size_t collect(char *data, size_t size, size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

using xpathbaseline::query;
using xpathbaseline::texts;

// The books of one page.
size_t parseBooks(const std::string &body)
{
    const int options =
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    htmlDocPtr doc = htmlReadMemory(body.data(), int(body.size()), nullptr, "UTF-8", options);
    std::vector<std::vector<std::string>> books;
    xmlXPathObjectPtr items =
        query(doc, reinterpret_cast<xmlNodePtr>(doc), xpathbaseline::kListRule);
    for (int i = 0; items->nodesetval && i < items->nodesetval->nodeNr; ++i) {
        htmlDocPtr sub = xpathbaseline::subtreeDocument(items->nodesetval->nodeTab[i]);
        std::vector<std::string> fields;
        for (const auto &rule : xpathbaseline::kItemRules)
            fields.push_back(texts(sub, sub->children, rule[1]));
        books.push_back(std::move(fields));
        xmlFreeDoc(sub);
    }
    xmlXPathFreeObject(items);
    xmlFreeDoc(doc);
    return books.size();
}

void runCurl(benchmark::State &state, const char *path, size_t items)
{
    CURL *curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
    const double cpu = processCpuSeconds();
    for (auto _ : state) {
        for (int q = 0; q < kQueries; ++q) {
            const std::string url = site().url(path) + "?q=%E4%B9%A6%E5%90%8D&page=1";
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            body.clear();
            if (curl_easy_perform(curl) != CURLE_OK || parseBooks(body) != items)
                state.SkipWithError("fetch failed");
        }
    }
    curl_easy_cleanup(curl);
    report(state, cpu);
}

void BM_CurlLibxml2Page20(benchmark::State &state)
{
    runCurl(state, "/big", 20);
}
void BM_CurlLibxml2Page3(benchmark::State &state)
{
    runCurl(state, "/small", 3);
}

// Baselines first, so the peak memory each engine run reports includes its own growth.
BENCHMARK(BM_CurlLibxml2Page20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnginePage20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlLibxml2Page3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnginePage3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    xmlInitParser();
    std::printf("pages: %zu bytes (20 books), %zu bytes (3 books); %d queries per iteration\n",
                site().big.size(), site().small.size(), kQueries);
    return benchsupport::runWithRatios(
        argc, argv,
        {{"BM_EnginePage20/real_time", "BM_CurlLibxml2Page20/real_time"},
         {"BM_EnginePage3/real_time", "BM_CurlLibxml2Page3/real_time"}});
}
