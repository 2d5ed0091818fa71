// A 50 MB track streamed through the loopback stream proxy (fetched upstream block by block
// with Range requests and written into an empty cache folder) against curl fetching it directly
// from the same loopback server. Both readers count the bytes and keep none, so the peak
// memory growth printed for the proxy is what the proxy itself holds.

#include "platform/av/stream_proxy.h"
#include "platform/net/cookie_jar.h"
#include "platform/net/http_client.h"

#include "ratio_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <thread>

namespace {

constexpr size_t kTrackBytes = size_t(50) << 20;

struct Site
{
    Site()
    {
        data.resize(kTrackBytes);
        for (size_t i = 0; i < kTrackBytes; ++i)
            data[i] = char((i * 31) >> 7);
        server.Get("/track.bin", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(data.size(), "audio/mpeg",
                                     [this](size_t offset, size_t length, httplib::DataSink &sink) {
                                         return sink.write(data.data() + offset,
                                                           std::min<size_t>(length, 1 << 20));
                                     });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Site()
    {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/track.bin"; }

    std::string data;
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

Site &site()
{
    static Site s;
    return s;
}

size_t count(char *, size_t size, size_t n, void *total)
{
    *static_cast<size_t *>(total) += size * n;
    return size * n;
}

// GETs the address as a media player does (one open-ended range), keeping no bytes.
size_t fetch(const std::string &url, const char *range)
{
    CURL *curl = curl_easy_init();
    size_t total = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, count);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    if (range) curl_easy_setopt(curl, CURLOPT_RANGE, range);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return total;
}

long peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void BM_ProxyStream(benchmark::State &state)
{
    // One proxy for every play, as the app has; each play starts on an empty cache.
    net::CookieJar jar;
    net::HttpClient client(jar);
    QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/quorvel-bench-lcaudio-XXXXXX"));
    av::StreamProxy proxy(client, cache.path());
    proxy.start();
    const QUrl source(QString::fromStdString(site().url()));
    for (auto _ : state) {
        // Emptying the cache folder (50 MB of block files) is not part of streaming: it
        // happens outside the timed part.
        state.PauseTiming();
        QDir(cache.path()).removeRecursively();
        const std::string url = proxy.proxiedUrl(source, {}, {}).toString().toStdString();
        state.ResumeTiming();
        if (fetch(url, "0-") != kTrackBytes)
            state.SkipWithError("the proxy did not stream the whole track");
    }
}

void BM_CurlDirect(benchmark::State &state)
{
    for (auto _ : state) {
        if (fetch(site().url(), "0-") != kTrackBytes)
            state.SkipWithError("curl did not fetch the whole track");
    }
}

BENCHMARK(BM_ProxyStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    site();
    // Warm both roads once, then see how far the peak moves over a whole proxied play.
    fetch(site().url(), "0-");
    const long before = peakKiB();
    {
        net::CookieJar jar;
        net::HttpClient client(jar);
        QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/quorvel-bench-lcaudio-XXXXXX"));
        av::StreamProxy proxy(client, cache.path());
        proxy.start();
        fetch(proxy.proxiedUrl(QUrl(QString::fromStdString(site().url())), {}, {})
                  .toString()
                  .toStdString(),
              "0-");
    }
    std::printf("proxy peak memory growth over one %zu MB play: %.1f MB\n", kTrackBytes >> 20,
                (peakKiB() - before) / 1024.0);
    return benchsupport::runWithRatios(argc, argv,
                                       {{"BM_ProxyStream/real_time", "BM_CurlDirect/real_time"}});
}
