// The real player through the proxy: the source's header check passes, the sound plays to its
// end, and a second play is served from the cache without reaching the site; a track whose
// source sends more than asked plays, and one whose replies the proxy refuses fails without the
// player asking the source again and again.

#include "av_fixture.h"
#include "raw_http.h"

#include "platform/av/proxy_connection.h"
#include "platform/av/qt_media_backend.h"
#include "platform/av/stream_proxy.h"
#include "platform/net/http_client.h"
#include "support/loopback_server.h"

#include <algorithm>
#include <cstdio>

using av::MediaBackend;
using testsupport::waitUntil;

namespace {

using ProxiedPlaybackTest = AvFixture;

TEST_F(ProxiedPlaybackTest, TheRealPlayerPlaysThroughTheProxyAndReplaysFromTheCache)
{
    av::QtMediaBackend backend;
    if (!backend.isAvailable()) GTEST_SKIP() << "no audio output: the media player has no backend";
    backend.setVolume(0.1f);

    const std::string wav = testsupport::makeWav(0.8).toStdString();
    testsupport::LoopbackServer server;
    server.server().Get("/t1.wav", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Referer") != "https://listen.example/") {
            res.status = 403;
            return;
        }
        res.set_content(wav, "audio/wav");
    });
    ASSERT_TRUE(server.start());
    net::CookieJar jar;
    net::HttpClient client(jar);
    av::StreamProxy proxy(client, m_dir.filePath(QStringLiteral("lcaudio")));
    ASSERT_TRUE(proxy.start());
    net::Headers headers;
    headers.set(QStringLiteral("Referer"), QStringLiteral("https://listen.example/"));

    int ended = 0;
    QObject::connect(&backend, &MediaBackend::itemEnded, [&] { ++ended; });
    int hitsAfterFirst = 0;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        backend.setSource(proxy.proxiedUrl(QUrl(server.url(QStringLiteral("/t1.wav"))), headers));
        backend.play();
        ASSERT_TRUE(waitUntil(
            [&] {
                return ended == round || backend.itemStatus() == MediaBackend::ItemStatus::Failed;
            },
            20000));
        ASSERT_EQ(ended, round);
        EXPECT_NEAR(backend.durationSeconds(), 0.8, 0.05);
        if (round == 1) {
            hitsAfterFirst = server.hits("/t1.wav");
            EXPECT_GT(hitsAfterFirst, 0);
        }
    }
    EXPECT_EQ(server.hits("/t1.wav"), hitsAfterFirst);
}

// 100 s of sound at 8 kHz, 1.6 MB: two blocks of the proxy's.
QByteArray longWav()
{
    return testsupport::makeWav(100);
}

// A 206 naming bytes [from, to] of the sound, then its bytes from `from` to its end.
void sendToTheEnd(int fd, const QByteArray &wav, qint64 from, qint64 to)
{
    rawhttp::sendText(fd, "HTTP/1.1 206 Partial Content\r\nContent-Type: audio/wav\r\n"
                          "Content-Range: bytes " +
                              std::to_string(from) + "-" + std::to_string(to) + "/" +
                              std::to_string(wav.size()) + "\r\nConnection: close\r\n\r\n");
    ::send(fd, wav.constData() + from, size_t(wav.size() - from), MSG_NOSIGNAL);
}

// Every reply says it holds everything from the range's start to the sound's end, and does (HTTP
// lets a server send more than asked): the track plays.
TEST_F(ProxiedPlaybackTest, ATrackWhoseRepliesRunToTheEndOfTheSoundPlays)
{
    av::QtMediaBackend backend;
    if (!backend.isAvailable()) GTEST_SKIP() << "no audio output: the media player has no backend";
    backend.setVolume(0.1f);

    const QByteArray wav = longWav();
    rawhttp::Site site([&](const std::string &, rawhttp::Range range, int fd) {
        const qint64 from = std::clamp<qint64>(range.from, 0, wav.size() - 1);
        sendToTheEnd(fd, wav, from, wav.size() - 1);
    });
    net::CookieJar jar;
    net::HttpClient client(jar);
    av::StreamProxy proxy(client, m_dir.filePath(QStringLiteral("lcaudio")));
    ASSERT_TRUE(proxy.start());

    backend.setSource(proxy.proxiedUrl(QUrl(site.url("/to-the-end.wav")), {}));
    backend.play();
    ASSERT_TRUE(waitUntil(
        [&] {
            return backend.currentSeconds() > 0.5 ||
                   backend.itemStatus() == MediaBackend::ItemStatus::Failed;
        },
        20000));
    EXPECT_NE(backend.itemStatus(), MediaBackend::ItemStatus::Failed);
    EXPECT_NEAR(backend.durationSeconds(), 100, 1);
}

// Every reply names the range asked for and runs on to the sound's end: each is refused once
// its block has gone out, and the player, whose stream stopped short, asks again for the rest.
// The player may find the stream cut short only once it has played what it read: the first
// block holds 2.7 s of this sound (at 8 kHz it held over a minute, read at the pace of play
// when the player did not read ahead, and the test ran past its bound).
TEST_F(ProxiedPlaybackTest, ATrackWhoseRepliesRunPastTheirRangeFailsWithoutHammeringTheSource)
{
    av::QtMediaBackend backend;
    if (!backend.isAvailable()) GTEST_SKIP() << "no audio output: the media player has no backend";
    backend.setVolume(0.1f);

    const QByteArray wav = testsupport::makeWav(6, 192000);
    rawhttp::Site site([&](const std::string &, rawhttp::Range range, int fd) {
        const qint64 from = std::clamp<qint64>(range.from, 0, wav.size() - 1);
        sendToTheEnd(fd, wav, from,
                     range.to < 0 ? wav.size() - 1 : std::min<qint64>(range.to, wav.size() - 1));
    });
    net::CookieJar jar;
    net::HttpClient client(jar);
    av::StreamProxy proxy(client, m_dir.filePath(QStringLiteral("lcaudio")));
    ASSERT_TRUE(proxy.start());

    backend.setSource(proxy.proxiedUrl(QUrl(site.url("/runs-on.wav")), {}));
    backend.play();
    ASSERT_TRUE(
        waitUntil([&] { return backend.itemStatus() == MediaBackend::ItemStatus::Failed; }, 60000));
    std::printf("requests to the source: %d\n", site.requests());
    // The first play's block fetches, on their way at once; none after.
    EXPECT_LE(site.requests(), av::ProxyConnection::kFetchAhead);
}

} // namespace
