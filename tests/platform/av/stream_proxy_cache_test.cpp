// The stream proxy's cache folder over a long session of plays: it stays within its size
// bound, the oldest blocks go first, and a stream being played keeps its blocks.

#include "raw_http.h"

#include "platform/av/block_cache.h"
#include "platform/av/stream_proxy.h"
#include "platform/net/http_client.h"
#include "support/event_loop.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>

using rawhttp::play;
using rawhttp::Reply;

namespace {

constexpr qint64 B = av::BlockCache::kBlockBytes;
// Two and a half tracks.
constexpr qint64 kLimit = 5 * B;
constexpr qint64 kTrack = 2 * B + 1000;
constexpr qint64 kLongTrack = 4 * B + 5;

class CacheBoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_proxy.start());
        m_proxy.setCacheLimit(kLimit);
    }

    // Track n: its own content; track 0 is the long one.
    static qint64 lengthOf(int n) { return n == 0 ? kLongTrack : kTrack; }

    QString address(int n)
    {
        return m_proxy
            .proxiedUrl(QUrl(m_site.url(("/" + std::to_string(n)).c_str())), {}, QString())
            .toString();
    }
    // Plays track n whole and checks what arrived.
    void playWhole(int n)
    {
        const Reply r = play(address(n), {}, n);
        EXPECT_EQ(r.bodyBytes, lengthOf(n)) << "track " << n;
        EXPECT_TRUE(r.bodyMatches) << "track " << n;
    }
    // Bytes of every file under the cache folder; *stray: names of files half written.
    qint64 cacheBytes(QStringList *stray = nullptr) const
    {
        qint64 total = 0;
        QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
            if (stray && it.fileName().contains(QStringLiteral(".part"))) *stray << it.fileName();
        }
        return total;
    }
    // The blocks of track n on disk.
    int blocksKept(int n) const
    {
        const QString source = m_site.url(("/" + std::to_string(n)).c_str());
        int count = 0;
        for (qint64 i = 0; i * B < lengthOf(n); ++i)
            count += av::BlockCache(m_dir.path())
                         .has(source, i, av::BlockCache::blockBytes(i, lengthOf(n)));
        return count;
    }

    rawhttp::Site m_site{[](const std::string &path, rawhttp::Range range, int fd) {
        const int n = std::stoi(path.substr(1));
        const qint64 length = lengthOf(n);
        const qint64 from = std::max<qint64>(range.from, 0);
        const qint64 to = range.to < 0 ? length - 1 : std::min(range.to, length - 1);
        rawhttp::sendText(
            fd, "HTTP/1.1 206 Partial Content\r\nContent-Type: audio/x-test\r\n"
                "Content-Range: bytes " +
                    std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(length) +
                    "\r\nContent-Length: " + std::to_string(to - from + 1) + "\r\n\r\n");
        rawhttp::sendStream(fd, from, to - from + 1, n);
    }};
    QTemporaryDir m_dir;
    net::CookieJar m_jar;
    net::HttpClient m_client{m_jar};
    av::StreamProxy m_proxy{m_client, m_dir.path()};
};

TEST_F(CacheBoundTest, ALongSessionStaysWithinTheBoundAndTheOldestGoFirst)
{
    for (int n = 1; n <= 12; ++n) {
        playWhole(n);
        QStringList stray;
        EXPECT_LE(cacheBytes(&stray), kLimit) << "after track " << n;
        EXPECT_TRUE(stray.isEmpty()) << stray.join(' ').toStdString();
    }
    // The last two tracks are whole on disk and play again without the source; the first
    // ones are gone.
    EXPECT_EQ(blocksKept(11), 3);
    EXPECT_EQ(blocksKept(12), 3);
    const int requests = m_site.requests();
    playWhole(11);
    playWhole(12);
    EXPECT_EQ(m_site.requests(), requests);
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(blocksKept(n), 0) << "track " << n;

    // A lower bound holds from the next block written on.
    m_proxy.setCacheLimit(2 * B + 4096);
    playWhole(13);
    EXPECT_LE(cacheBytes(), 2 * B + 4096);
}

TEST_F(CacheBoundTest, AStreamBeingPlayedKeepsItsBlocks)
{
    // A player that has the long track open reads nothing of it until released.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    Reply held;
    std::thread holder([&] {
        held = play(address(0), {}, 0, [&](const Reply &) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::minutes(1), [&] { return released; });
        });
    });
    // The proxy fetches ahead of the player: all four blocks come to disk.
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocksKept(0) == 5; }, 30000));
    for (int n = 1; n <= 4; ++n) {
        playWhole(n);
        EXPECT_EQ(blocksKept(0), 5) << "after track " << n;
        EXPECT_LE(cacheBytes(), kLimit) << "after track " << n;
    }
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_EQ(held.bodyBytes, kLongTrack);
    EXPECT_TRUE(held.bodyMatches);
    // Once the long track is no longer played, its blocks are the oldest to go.
    playWhole(5);
    playWhole(6);
    EXPECT_LT(blocksKept(0), 5);
    EXPECT_EQ(blocksKept(6), 3);
    EXPECT_LE(cacheBytes(), kLimit);
}

} // namespace
