/*
 * Plays byte streams through a loopback proxy and compares what the player's side receives with
 * the known bytes of the source. The fixture runs a source server and a proxy that fetches through
 * a shared client and keeps blocks in a temporary folder. A test turns a source address into a
 * local one, fetches it with or without a Range, then checks the reply and what the source saw:
 * cookies, headers and hit counts. Handlers record those under the mutex the tests also take. One
 * test uses a raw server instead, so that a reply can break off.
 */
#include "platform/av/stream_proxy.h"

#include "raw_http.h"

#include "platform/av/block_cache.h"
#include "platform/net/http_client.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

using testsupport::waitUntil;

namespace {

// A stream of `n` bytes whose every byte says where it lies.
std::string pattern(qint64 n)
{
    std::string s(size_t(n), '\0');
    // Multiplying by 7 alone would repeat every 256 bytes; the i / 251 term shifts it, so byte 0
    // is 0 but byte 256 is (1792 + 1) & 0xff = 1. The whole sequence comes round again after 251 *
    // 256 = 64256 bytes.
    for (qint64 i = 0; i < n; ++i)
        s[size_t(i)] = char((i * 7 + i / 251) & 0xff);
    return s;
}

class StreamProxyTest : public ::testing::Test
{
protected:
    // The data and the routes are in place before the server starts, so no request can meet a
    // half-built fixture. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        m_data = pattern(kLength);
        m_server.server().Get("/track.bin",
                              [this](const httplib::Request &req, httplib::Response &res) {
                                  {
                                      // Held for the push only: a test reading the vector must not
                                      // wait for a whole body to be prepared.
                                      std::lock_guard lock(m_mutex);
                                      m_keys.push_back(req.get_header_value("X-Source-Key"));
                                  }
                                  res.set_content(m_data, "audio/x-test");
                              });
        m_server.server().Get("/member.bin",
                              [this](const httplib::Request &req, httplib::Response &res) {
                                  {
                                      std::lock_guard lock(m_mutex);
                                      m_cookies.push_back(req.get_header_value("Cookie"));
                                  }
                                  res.set_content(m_data, "audio/x-test");
                              });
        // A stream long enough that the proxy's block buffers go round several times; filled
        // by the test that plays it.
        m_server.server().Get("/long.bin",
                              [this](const httplib::Request &, httplib::Response &res) {
                                  // Read without the mutex, so a test has to fill m_long before
                                  // its first request for this route.
                                  res.set_content(m_long, "audio/x-test");
                              });
        ASSERT_TRUE(m_server.start());
        ASSERT_TRUE(m_proxy.start());
        EXPECT_NE(m_proxy.port(), 0);
    }

    // Fetches an address as the player does, with an optional Range field.
    net::Response get(const QUrl &url, const QString &range = {})
    {
        net::Request r;
        r.url = url.toString();
        if (!range.isEmpty()) r.headers.set(QStringLiteral("Range"), range);
        std::optional<net::Response> got;
        std::mutex m;
        // The callback writes and the poll below reads under one lock, so it does not matter which
        // thread the client answers on.
        m_client.send(r, [&](const net::Response &response) {
            std::lock_guard lock(m);
            got = response;
        });
        EXPECT_TRUE(waitUntil(
            [&] {
                std::lock_guard lock(m);
                return got.has_value();
            },
            30000));
        // With no answer in time the expectation above has already failed, without leaving the
        // function, and the caller gets a default Response to compare.
        std::lock_guard lock(m);
        return got.value_or(net::Response{});
    }

    QUrl source(const char *path) const { return QUrl(m_server.url(QString::fromLatin1(path))); }
    // Both ends are inclusive, as in an HTTP range, hence the + 1: bytes(100, 199) is 100 bytes.
    QByteArray bytes(qint64 from, qint64 to) const
    {
        return QByteArray(m_data.data() + from, to - from + 1);
    }

    // Three full blocks and a short fourth one, so that block borders and a partial last block are
    // both covered.
    static constexpr qint64 kLength = 3 * av::BlockCache::kBlockBytes + 12345;
    std::string m_data;
    std::string m_long;
    std::mutex m_mutex;
    // One entry per request to the route; a request without the field adds an empty string.
    std::vector<std::string> m_keys;
    std::vector<std::string> m_cookies;
    // Declared after the data, vectors and mutex, which its handlers reach through this: members
    // are destroyed in reverse order, so those outlive the server.
    testsupport::LoopbackServer m_server;
    QTemporaryDir m_cacheDir;
    net::CookieJar m_jar;
    net::HttpClient m_client{m_jar};
    // Built from the client and the cache folder, so it must stay below both; it is also destroyed
    // before them.
    av::StreamProxy m_proxy{m_client, m_cacheDir.filePath(QStringLiteral("lcaudio"))};
};

// Every request of a proxied stream, its blocks and a later range included, is a request of
// the cookie partition the address was made for: it carries that partition's cookies only.
TEST_F(StreamProxyTest, EveryRequestOfAStreamIsOneOfItsPartition)
{
    m_jar.storeFromReply(QStringLiteral("受害书源"), m_server.url("/"),
                         {QStringLiteral("sid=VICTIM; Path=/")});
    m_jar.storeFromReply(QStringLiteral("恶意书源"), m_server.url("/"),
                         {QStringLiteral("sid=HOSTILE; Path=/")});
    // Five bytes into the third block, so the later range starts neither at the beginning nor on a
    // block border.
    const qint64 from = 2 * av::BlockCache::kBlockBytes + 5;
    // The pairs deduce to QString and const char *, which lets texts of different lengths share
    // one list. The last round has no partition and expects no cookie at all.
    for (const auto &[partition, sent] :
         {std::pair{QStringLiteral("受害书源"), "sid=VICTIM"},
          std::pair{QStringLiteral("恶意书源"), "sid=HOSTILE"}, std::pair{QString(), ""}}) {
        SCOPED_TRACE(sent);
        {
            std::lock_guard lock(m_mutex);
            m_cookies.clear();
        }
        // The final false turns the cache off, so both fetches of a round have to reach the source
        // and be recorded.
        const QUrl url = m_proxy.proxiedUrl(source("/member.bin"), {}, partition, false);
        EXPECT_EQ(get(url).body, bytes(0, kLength - 1));
        EXPECT_EQ(get(url, QStringLiteral("bytes=%1-").arg(from)).body, bytes(from, kLength - 1));
        // Taken only after the fetches are over: the handler needs the same mutex to answer them.
        // The size check keeps the loop from passing on an empty vector.
        std::lock_guard lock(m_mutex);
        ASSERT_GE(m_cookies.size(), 2u);
        for (const std::string &cookie : m_cookies)
            EXPECT_EQ(cookie, sent);
    }
}

TEST_F(StreamProxyTest, FetchesWithTheSourcesHeadersAndAnswersRanges)
{
    net::Headers headers;
    headers.set(QStringLiteral("X-Source-Key"), QStringLiteral("k-42"));
    const QUrl url = m_proxy.proxiedUrl(source("/track.bin"), headers, QString());
    ASSERT_EQ(url.host(), QStringLiteral("127.0.0.1"));

    const net::Response whole = get(url);
    ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers.value(QStringLiteral("Content-Type")), QStringLiteral("audio/x-test"));
    EXPECT_EQ(whole.body, bytes(0, kLength - 1));
    {
        std::lock_guard lock(m_mutex);
        ASSERT_FALSE(m_keys.empty());
        for (const std::string &key : m_keys)
            EXPECT_EQ(key, "k-42");
    }

    struct Case
    {
        QString range;
        qint64 from, to;
    };
    // The second case runs from b - 10 to 2b + 10: the last 10 bytes of block 0, all of block 1
    // and 11 bytes of block 2, b + 21 in all. The others cover an open end, a suffix (the last 7
    // bytes) and an end past the stream, which is cut to kLength - 1.
    const qint64 b = av::BlockCache::kBlockBytes;
    for (const Case &c :
         {Case{QStringLiteral("bytes=100-199"), 100, 199},
          Case{QStringLiteral("bytes=%1-%2").arg(b - 10).arg(2 * b + 10), b - 10, 2 * b + 10},
          Case{QStringLiteral("bytes=%1-").arg(kLength - 5), kLength - 5, kLength - 1},
          Case{QStringLiteral("bytes=-7"), kLength - 7, kLength - 1},
          Case{QStringLiteral("bytes=10-%1").arg(kLength * 2), 10, kLength - 1}}) {
        SCOPED_TRACE(c.range.toStdString());
        const net::Response r = get(url, c.range);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.status, 206);
        EXPECT_EQ(r.headers.value(QStringLiteral("Content-Range")),
                  QStringLiteral("bytes %1-%2/%3").arg(c.from).arg(c.to).arg(kLength));
        EXPECT_EQ(r.body, bytes(c.from, c.to));
    }
    // The last byte is kLength - 1, so this is the first start that cannot be satisfied.
    const net::Response beyond = get(url, QStringLiteral("bytes=%1-").arg(kLength));
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.headers.value(QStringLiteral("Content-Range")),
              QStringLiteral("bytes */%1").arg(kLength));
}

TEST_F(StreamProxyTest, ASecondPlayComesFromTheCacheAndAnUncachedOneDoesNot)
{
    const QUrl first = m_proxy.proxiedUrl(source("/track.bin"), {}, QString());
    ASSERT_EQ(get(first).body, bytes(0, kLength - 1));
    // A baseline rather than a fixed number, since one play may take several requests.
    const int hits = m_server.hits("/track.bin");
    EXPECT_GT(hits, 0);

    // Another proxy over the same folder, as after a restart.
    av::StreamProxy again(m_client, m_cacheDir.filePath(QStringLiteral("lcaudio")));
    ASSERT_TRUE(again.start());
    EXPECT_EQ(get(again.proxiedUrl(source("/track.bin"), {}, QString())).body,
              bytes(0, kLength - 1));
    EXPECT_EQ(
        get(again.proxiedUrl(source("/track.bin"), {}, QString()), QStringLiteral("bytes=5000-"))
            .body,
        bytes(5000, kLength - 1));
    EXPECT_EQ(m_server.hits("/track.bin"), hits);

    // A source played without the cache goes to the network every time.
    EXPECT_EQ(get(again.proxiedUrl(source("/track.bin"), {}, QString(), false)).body,
              bytes(0, kLength - 1));
    EXPECT_GT(m_server.hits("/track.bin"), hits);
}

TEST_F(StreamProxyTest, RefusesWrongTokensUnknownIdsAndSourcesThatAreNotHttp)
{
    const QUrl good = m_proxy.proxiedUrl(source("/track.bin"), {}, QString());
    // A path of the form /token/id splits into an empty part, the token and the id. Each bad
    // address below changes or drops one of these.
    const QStringList parts = good.path().split(QLatin1Char('/'));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1].size(), 32);

    QUrl wrongToken = good;
    wrongToken.setPath(QStringLiteral("/0123456789abcdef0123456789abcdef/") + parts[2]);
    QUrl unknownId = good;
    unknownId.setPath(QLatin1Char('/') + parts[1] + QStringLiteral("/999"));
    QUrl noToken = good;
    noToken.setPath(QLatin1Char('/') + parts[2]);
    for (const QUrl &url : {wrongToken, unknownId, noToken}) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(get(url).status, 404);
    }
    EXPECT_EQ(m_server.hits("/track.bin"), 0);

    // Two wrong schemes, no scheme, and no host: each gives an empty address instead of one that
    // would fail later.
    for (const char *bad : {"file:///etc/passwd", "ftp://127.0.0.1/a.mp3", "/track.bin", "http://"})
        EXPECT_TRUE(m_proxy.proxiedUrl(QUrl(QString::fromLatin1(bad)), {}, QString()).isEmpty())
            << bad;
}

// The source's first answer for the second block promises the block, sends half of it and
// closes the connection; every other request is answered whole.
TEST_F(StreamProxyTest, ADroppedUpstreamConnectionLeavesNoBrokenBlock)
{
    const qint64 b = av::BlockCache::kBlockBytes;
    std::atomic<int> secondBlockAsked{0};
    rawhttp::Site site([&](const std::string &, rawhttp::Range range, int fd) {
        // The counter moves only for requests starting at b, because && stops before it otherwise;
        // the first such request gets the broken reply.
        if (range.from == b && secondBlockAsked++ == 0) {
            rawhttp::sendText(fd, rawhttp::rangeHead(b, 2 * b - 1, kLength));
            rawhttp::sendStream(fd, b, b / 2);
            return;
        }
        rawhttp::serveRange(fd, range, kLength);
    });
    const QString url =
        m_proxy.proxiedUrl(QUrl(site.url("/fragile.bin")), {}, QString()).toString();

    const rawhttp::Reply broken = rawhttp::play(url);
    EXPECT_EQ(broken.status, 200);
    // The status and full length have gone out before the second block fails, so the player can
    // learn of it only from the cut connection.
    EXPECT_EQ(broken.field("content-length"), std::to_string(kLength));
    EXPECT_TRUE(broken.cut);
    EXPECT_FALSE(broken.timedOut);
    EXPECT_TRUE(broken.bodyMatches);
    // At most block 0 and the half of block 1 that arrived.
    EXPECT_LE(broken.bodyBytes, b + b / 2);
    EXPECT_EQ(secondBlockAsked, 1);

    // A block is written as its reply ends, before the proxy learns how it ended and closes
    // the player's connection: had the half block been kept, it would be on disk by now.
    const QString folder = m_cacheDir.filePath(QStringLiteral("lcaudio"));
    // One folder per stream, with block files named by index from 0, so "1" is the damaged block.
    const QStringList kept = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_FALSE(QDir(folder + QLatin1Char('/') + kept[0]).exists(QStringLiteral("1")));

    // The next play asks the source for that block again, and is whole and correct.
    const rawhttp::Reply again = rawhttp::play(url);
    EXPECT_EQ(again.status, 200);
    EXPECT_FALSE(again.cut);
    EXPECT_EQ(again.bodyBytes, kLength);
    EXPECT_TRUE(again.bodyMatches);
    EXPECT_EQ(secondBlockAsked, 2);
}

TEST_F(StreamProxyTest, ALongStreamArrivesByteExactFromTheNetworkAndAgainFromTheCache)
{
    const qint64 length = 20 * av::BlockCache::kBlockBytes + 777;
    m_long = pattern(length);
    const QByteArray expected = QByteArray::fromStdString(m_long);
    const QUrl url = m_proxy.proxiedUrl(source("/long.bin"), {}, QString());
    for (const char *play : {"from the network", "from the cache"}) {
        SCOPED_TRACE(play);
        const net::Response r = get(url);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        // Compared inside EXPECT_TRUE so that a mismatch does not print both bodies.
        EXPECT_TRUE(r.body == expected);
        const net::Response tail = get(url, QStringLiteral("bytes=%1-").arg(length - 3000000));
        EXPECT_TRUE(tail.body == expected.mid(length - 3000000));
    }
}

} // namespace
