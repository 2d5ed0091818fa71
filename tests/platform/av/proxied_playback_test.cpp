// The real player through the proxy: the source's header check passes, the sound plays to its
// end, and a second play is served from the cache without reaching the site; a track whose
// source sends more than asked plays, and one whose replies the proxy refuses fails without the
// player asking the source again and again; tracks that failed once open are taken down, and one
// picked again plays.

#include "av_fixture.h"
#include "raw_http.h"

#include "platform/av/block_cache.h"
#include "platform/av/proxy_connection.h"
#include "platform/av/qt_media_backend.h"
#include "platform/av/stream_proxy.h"
#include "platform/net/http_client.h"
#include "support/audio_services.h"
#include "support/loopback_server.h"

#include <QFile>
#include <QMediaPlayer>
#include <QPointer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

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
        backend.setSource(
            proxy.proxiedUrl(QUrl(server.url(QStringLiteral("/t1.wav"))), headers, QString()));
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

    backend.setSource(proxy.proxiedUrl(QUrl(site.url("/to-the-end.wav")), {}, QString()));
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

// A track through the proxy plays, its length known, a moment before it can seek: a seek asked
// as its length becomes known (a saved place) is made once it can, and reads as done meanwhile.
TEST_F(ProxiedPlaybackTest, ASeekAskedAsTheLengthBecomesKnownIsMadeOnceTheStreamCanSeek)
{
    av::QtMediaBackend backend;
    if (!backend.isAvailable()) GTEST_SKIP() << "no audio output: the media player has no backend";
    backend.setVolume(0.1f);
    const std::string wav = testsupport::makeWav(20).toStdString();
    testsupport::LoopbackServer server;
    server.server().Get("/t.wav", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(wav, "audio/wav");
    });
    ASSERT_TRUE(server.start());
    net::CookieJar jar;
    net::HttpClient client(jar);
    av::StreamProxy proxy(client, m_dir.filePath(QStringLiteral("lcaudio")));
    ASSERT_TRUE(proxy.start());

    std::optional<bool> done;
    double atSeek = -1;
    QObject::connect(&backend, &MediaBackend::durationChanged, [&] {
        if (atSeek >= 0 || !(backend.durationSeconds() > 0)) return;
        atSeek = backend.currentSeconds();
        backend.seek(10, [&](bool finished) { done = finished; });
        EXPECT_DOUBLE_EQ(backend.currentSeconds(), 10);
    });
    backend.setSource(proxy.proxiedUrl(QUrl(server.url(QStringLiteral("/t.wav"))), {}, QString()));
    backend.play();
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 20000));
    EXPECT_TRUE(*done);
    ASSERT_TRUE(waitUntil(
        [&] {
            return backend.timeControl() == MediaBackend::TimeControl::Playing &&
                   backend.currentSeconds() > 10.2;
        },
        20000));
    EXPECT_LT(backend.currentSeconds(), 15) << "the stream went on from its start, not the seek";
    EXPECT_LT(atSeek, 1);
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

    backend.setSource(proxy.proxiedUrl(QUrl(site.url("/runs-on.wav")), {}, QString()));
    backend.play();
    ASSERT_TRUE(
        waitUntil([&] { return backend.itemStatus() == MediaBackend::ItemStatus::Failed; }, 60000));
    std::printf("requests to the source: %d\n", site.requests());
    // The first play's block fetches, on their way at once; none after.
    EXPECT_LE(site.requests(), av::ProxyConnection::kFetchAhead);
}

// What the process writes to its standard error while this lives, into a file of the test's
// folder; read() gives it back and writes it on to the real standard error.
class StderrCapture
{
public:
    explicit StderrCapture(const QString &path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        std::FILE *f = std::fopen(path.toLocal8Bit().constData(), "w");
        ::dup2(::fileno(f), STDERR_FILENO);
        std::fclose(f);
    }
    ~StderrCapture() { restore(); }
    QByteArray read()
    {
        restore();
        QFile f(m_path);
        f.open(QIODevice::ReadOnly);
        const QByteArray text = f.readAll();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return text;
    }

private:
    void restore()
    {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

// A track whose source answers 502 past its first block fails once the player has opened it:
// the stream that stopped is opened again and fails too. Each of four tracks fails so; the last,
// picked again once the source works, plays. The platform's players were taken down before they
// were let go: one let go while still up warns on standard error and keeps what it holds.
TEST_F(ProxiedPlaybackTest, FailedTracksAreTakenDownAndATrackPickedAgainPlays)
{
    av::QtMediaBackend backend;
    if (!backend.isAvailable()) GTEST_SKIP() << "no audio output: the media player has no backend";
    backend.setVolume(0.1f);

    // Three blocks of the proxy's; the first holds 2.7 s of the sound.
    const std::string wav = testsupport::makeWav(6, 192000).toStdString();
    std::atomic<bool> refusing{true};
    testsupport::LoopbackServer server;
    server.server().Get(R"(/t\d\.wav)", [&](const httplib::Request &req, httplib::Response &res) {
        if (refusing.load() && !req.ranges.empty() &&
            req.ranges.front().first >= av::BlockCache::kBlockBytes) {
            res.status = 502;
            return;
        }
        res.set_content(wav, "audio/wav");
    });
    ASSERT_TRUE(server.start());
    net::CookieJar jar;
    net::HttpClient client(jar);
    av::StreamProxy proxy(client, m_dir.filePath(QStringLiteral("lcaudio")));
    ASSERT_TRUE(proxy.start());
    auto track = [&](int n) {
        return proxy.proxiedUrl(QUrl(server.url(QStringLiteral("/t%1.wav").arg(n))), {}, QString());
    };

    // Whether a failed player still up when it is let go warns depends on where its stream
    // stood when it failed: about every other track. So each item after a failure must go to
    // another player, and every player that failed must be stopped, whatever it warns.
    const auto failedPlayers = [&] {
        QList<QPointer<QMediaPlayer>> failed;
        for (QMediaPlayer *player : backend.findChildren<QMediaPlayer *>())
            if (player->error() != QMediaPlayer::NoError) failed << player;
        return failed;
    };
    const auto takenDown = [&](const QList<QPointer<QMediaPlayer>> &failed, const QUrl &next) {
        bool fresh = false;
        for (QMediaPlayer *player : backend.findChildren<QMediaPlayer *>())
            fresh = fresh || (!failed.contains(player) && player->source() == next);
        EXPECT_TRUE(fresh) << "the item after a failure went to a player that failed";
        for (const QPointer<QMediaPlayer> &player : failed) {
            if (!player) continue;
            EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState)
                << "a failed player was let go still up";
        }
    };
    constexpr int kTracks = 4;
    StderrCapture capture(m_dir.filePath(QStringLiteral("stderr.txt")));
    int failures = 0;
    QList<QPointer<QMediaPlayer>> failed;
    for (int n = 1; n <= kTracks; ++n) {
        SCOPED_TRACE(n);
        const QUrl url = track(n);
        backend.setSource(url);
        takenDown(failed, url);
        backend.play();
        if (!waitUntil([&] { return backend.itemStatus() == MediaBackend::ItemStatus::Failed; },
                       20000))
            break;
        ++failures;
        failed = failedPlayers();
        EXPECT_FALSE(failed.isEmpty());
    }
    refusing = false;
    bool played = false;
    if (failures == kTracks) {
        const QUrl again = track(kTracks);
        backend.setSource(again);
        takenDown(failed, again);
        backend.play();
        played = waitUntil(
            [&] {
                return backend.currentSeconds() > 0.5 ||
                       backend.itemStatus() == MediaBackend::ItemStatus::Failed;
            },
            20000);
        played = played && backend.itemStatus() != MediaBackend::ItemStatus::Failed;
    }
    const QByteArray errors = capture.read();
    ASSERT_EQ(failures, kTracks);
    EXPECT_TRUE(played);
    EXPECT_FALSE(errors.contains("instead of the NULL state"));
}

} // namespace
