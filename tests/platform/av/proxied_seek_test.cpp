// The real player seeking through the proxy in a track of three and a half minutes (21 MB of
// WAV, 20 proxy blocks): forward near the end, back to the start's first blocks and on again,
// each seek playing on from its new place across the proxy's next block, against a source that
// answers ranges and one that sends the whole file whatever is asked. And a seek of a stream
// that cannot seek (any more, or yet) is given up at the backend's bound.

#include "av_fixture.h"
#include "raw_http.h"

#include "platform/av/block_cache.h"
#include "platform/av/qt_media_backend.h"
#include "platform/av/stream_proxy.h"
#include "platform/net/http_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

using av::MediaBackend;
using testsupport::waitUntil;

namespace {

constexpr int kRate = 50000;       // 100 kB of sound a second
constexpr double kSeconds = 210.0; // 21 MB
constexpr qint64 kHeader = 44;

// Writes bytes [from, from + n) of `data`; false once the reader is gone.
bool sendBytes(int fd, const QByteArray &data, qint64 from, qint64 n)
{
    while (n > 0) {
        const ssize_t w =
            ::send(fd, data.constData() + from, size_t(std::min<qint64>(n, 65536)), MSG_NOSIGNAL);
        if (w <= 0) return false;
        from += w;
        n -= w;
    }
    return true;
}

class ProxiedSeekTest : public AvFixture
{
protected:
    const QByteArray m_wav = testsupport::makeWav(kSeconds, kRate);
    // "/ranges.wav" answers a range as asked; "/whole.wav" sends the whole file with a 200
    // whatever is asked.
    rawhttp::Site m_site{[this](const std::string &path, rawhttp::Range range, int fd) {
        const qint64 length = m_wav.size();
        if (path == "/ranges.wav" && range.from >= 0 && range.from < length) {
            const qint64 to = range.to < 0 ? length - 1 : std::min(range.to, length - 1);
            rawhttp::sendText(fd, "HTTP/1.1 206 Partial Content\r\nContent-Type: audio/wav\r\n"
                                  "Content-Range: bytes " +
                                      std::to_string(range.from) + "-" + std::to_string(to) + "/" +
                                      std::to_string(length) +
                                      "\r\nContent-Length: " + std::to_string(to - range.from + 1) +
                                      "\r\nConnection: close\r\n\r\n");
            sendBytes(fd, m_wav, range.from, to - range.from + 1);
            return;
        }
        rawhttp::sendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                  std::to_string(length) + "\r\nConnection: close\r\n\r\n");
        sendBytes(fd, m_wav, 0, length);
    }};
};

// The time at which the proxy's block after the one holding `seconds` begins.
double nextBlockStart(double seconds)
{
    const qint64 byte = kHeader + qint64(seconds * kRate) * 2;
    const qint64 next = (byte / av::BlockCache::kBlockBytes + 1) * av::BlockCache::kBlockBytes;
    return double(next - kHeader) / 2 / kRate;
}

TEST_F(ProxiedSeekTest, EverySeekForwardAndBackPlaysOnFromItsNewPlace)
{
    for (const char *path : {"/ranges.wav", "/whole.wav"}) {
        SCOPED_TRACE(path);
        av::QtMediaBackend backend;
        if (!backend.isAvailable())
            GTEST_SKIP() << "no audio output: the media player has no backend";
        backend.setVolume(0.1f);
        net::CookieJar jar;
        net::HttpClient client(jar);
        QTemporaryDir cache;
        av::StreamProxy proxy(client, cache.filePath(QStringLiteral("lcaudio")));
        ASSERT_TRUE(proxy.start());

        backend.setSource(proxy.proxiedUrl(QUrl(m_site.url(path)), {}, QString()));
        backend.play();
        ASSERT_TRUE(waitUntil(
            [&] {
                return backend.currentSeconds() > 1 ||
                       backend.itemStatus() == MediaBackend::ItemStatus::Failed;
            },
            20000));
        ASSERT_NE(backend.itemStatus(), MediaBackend::ItemStatus::Failed);
        // Forward near the end, back into the first blocks, and so on; each seek plays on past
        // the next block's start.
        for (const double to : {201.0, 22.0, 150.0, 33.0}) {
            SCOPED_TRACE(to);
            bool done = false;
            backend.seek(to, [&](bool) { done = true; });
            const double until = to < 200 ? nextBlockStart(to) + 0.5 : to + 2;
            const bool playedOn = waitUntil(
                [&] {
                    return (done && backend.currentSeconds() > until) ||
                           backend.itemStatus() == MediaBackend::ItemStatus::Failed;
                },
                int((until - to) * 2000) + 15000);
            std::printf("%s: seek to %.0f s: at %.1f s\n", path, to, backend.currentSeconds());
            ASSERT_TRUE(playedOn) << "time stopped at " << backend.currentSeconds() << " s";
            ASSERT_NE(backend.itemStatus(), MediaBackend::ItemStatus::Failed);
            EXPECT_LT(backend.currentSeconds(), until + 5);
        }
    }
}

// A seek waits for an open stream to become seekable only up to the backend's bound; then its
// completion runs, the backend says the seek was given up, and the item plays on from where it
// stands. Both ways a seek waits: a stream that could seek (its length known) and, opened again
// for the seek, can no longer (the source now sends it without a length, so it cannot be asked
// for a range); and a stream that has just opened and cannot seek yet (sent without a length
// from the start, it never will).
TEST_F(ProxiedSeekTest, ASeekOfAStreamThatCannotSeekIsGivenUpAtTheBound)
{
    for (const bool lengthlessFromTheStart : {false, true}) {
        SCOPED_TRACE(lengthlessFromTheStart ? "just opened" : "opened again for the seek");
        std::atomic<bool> lengthless{lengthlessFromTheStart};
        rawhttp::Site site([&](const std::string &, rawhttp::Range, int fd) {
            const qint64 length = m_wav.size();
            rawhttp::sendText(fd, lengthless ? std::string("HTTP/1.1 200 OK\r\nContent-Type: "
                                                           "audio/wav\r\nConnection: close\r\n\r\n")
                                             : "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\n"
                                               "Accept-Ranges: bytes\r\nContent-Length: " +
                                                   std::to_string(length) +
                                                   "\r\nConnection: close\r\n\r\n");
            sendBytes(fd, m_wav, 0, length);
        });
        av::QtMediaBackend backend;
        if (!backend.isAvailable())
            GTEST_SKIP() << "no audio output: the media player has no backend";
        backend.setVolume(0.1f);
        int givenUp = 0;
        QObject::connect(&backend, &MediaBackend::seekGivenUp, [&] { ++givenUp; });
        backend.setSource(QUrl(site.url("/a.wav")));
        backend.play();
        ASSERT_TRUE(waitUntil(
            [&] {
                return backend.currentSeconds() > 1 ||
                       backend.itemStatus() == MediaBackend::ItemStatus::Failed;
            },
            20000));
        ASSERT_NE(backend.itemStatus(), MediaBackend::ItemStatus::Failed);

        lengthless = true;
        std::optional<bool> finished;
        backend.seek(150, [&](bool f) { finished = f; });
        EXPECT_NEAR(backend.currentSeconds(), 150, 0.01) << "the time is not the place asked for";
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); },
                              av::QtMediaBackend::kSeekableWaitMs + 20000))
            << "the seek's completion never ran";
        EXPECT_FALSE(*finished);
        EXPECT_EQ(givenUp, 1);
        // Play goes on from where the item stands: near its start, not at the place asked for.
        const double from = backend.currentSeconds();
        EXPECT_LT(from, 100);
        ASSERT_TRUE(waitUntil([&] { return backend.currentSeconds() > from + 1; }, 20000))
            << "time stopped at " << backend.currentSeconds() << " s";
        EXPECT_EQ(backend.itemStatus(), MediaBackend::ItemStatus::ReadyToPlay);
    }
}

} // namespace
