// The stream proxy against sources that do not answer as asked: replies that are not the
// block asked for, a source that ignores Range, a stream whose length changes, a block that
// comes slowly. Each is read by a player that keeps no bytes, so the process's peak resident
// memory shows what the proxy held.

#include "raw_http.h"

#include "platform/av/block_cache.h"
#include "platform/av/stream_proxy.h"
#include "platform/av/upstream_reply.h"
#include "platform/net/http_client.h"
#include "support/event_loop.h"
#include "support/peak_memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

using rawhttp::play;
using rawhttp::rangeHead;
using rawhttp::Reply;
using rawhttp::serveRange;
using rawhttp::waitFor;
using rawhttp::wholeHead;
using testsupport::waitUntil;

namespace {

constexpr qint64 B = av::BlockCache::kBlockBytes;

// What is logged while it exists, from any thread (the proxy logs on its own), and passed on.
class LogLines
{
public:
    LogLines()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&LogLines::take);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    bool contains(const QString &text) const
    {
        std::lock_guard lock(m_mutex);
        return m_lines.join(QLatin1Char('\n')).contains(text);
    }

private:
    static void take(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogLines *self = s_self;
        if (!self) return;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_lines << message;
        }
        if (self->m_previous) self->m_previous(type, context, message);
    }

    static inline std::atomic<LogLines *> s_self{nullptr};
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

class MisbehavingSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_proxy.start()); }

    QString address(const rawhttp::Site &site, const char *path, bool useCache = true)
    {
        return m_proxy.proxiedUrl(QUrl(site.url(path)), {}, QString(), useCache).toString();
    }
    // Every file under the cache folder, as "<stream folder>/<name>", sorted.
    QStringList cacheFiles() const
    {
        QStringList files;
        QDirIterator it(cacheDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(cacheDir()).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    QString cacheDir() const { return m_dir.filePath(QStringLiteral("lcaudio")); }

    // First in, last out: the proxy's thread is gone before the log is let go.
    LogLines m_log;
    QTemporaryDir m_dir;
    net::CookieJar m_jar;
    net::HttpClient m_client{m_jar};
    av::StreamProxy m_proxy{m_client, cacheDir()};
};

// Block 0 is answered as asked; every later block with a reply of 200 MB that is not that
// block: the whole of another stream, or the block's bytes running on past its end. Each play
// opens four block fetches at once.
TEST_F(MisbehavingSourceTest, AReplyThatIsNotItsBlockFailsThePlayWithinBoundedMemory)
{
    constexpr qint64 kLength = 6 * B + 123;
    constexpr qint64 kHuge = 200 * 1000 * 1000;
    rawhttp::Site site([](const std::string &path, rawhttp::Range range, int fd) {
        if (range.from == 0) return serveRange(fd, range, kLength);
        if (path == "/another-stream.bin") {
            rawhttp::sendText(fd, wholeHead(kHuge));
        } else {
            const qint64 to = std::min(range.to, kLength - 1);
            rawhttp::sendText(fd, rangeHead(range.from, to, kLength, false));
        }
        rawhttp::sendStream(fd, std::max<qint64>(range.from, 0), kHuge);
    });
    for (const char *path : {"/another-stream.bin", "/runs-on.bin"}) {
        SCOPED_TRACE(path);
        const testsupport::PeakWatch peak;
        ASSERT_TRUE(peak.canMeasure());
        const auto started = std::chrono::steady_clock::now();
        const Reply r = play(address(site, path));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: peak memory growth %.1f MiB, %.2f s\n", path, peak.growthMiB(), seconds);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.field("content-length"), std::to_string(kLength));
        EXPECT_TRUE(r.cut);
        EXPECT_FALSE(r.timedOut);
        EXPECT_TRUE(r.bodyMatches);
        // Each fetch holds at most its block: four on their way, eight held, twelve kept.
        EXPECT_LT(peak.growthMiB(), 48);
    }
    // Only the sound block is kept, for either stream. A block is written under a temporary
    // name and then renamed: wait until no write is under way.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList files = cacheFiles();
            return files.size() == 4 && !files.join(' ').contains(QStringLiteral(".part"));
        },
        30000))
        << cacheFiles().join(' ').toStdString();
    for (const QString &file : cacheFiles())
        EXPECT_TRUE(file.endsWith(QStringLiteral("/0")) || file.endsWith(QStringLiteral("/info")))
            << file.toStdString();
}

// A source that answers a block's range with more than the block, as HTTP allows (its
// Content-Range says what came): from the block's start to the stream's end, with or without a
// length, or the whole stream from its start. The block is cut from the reply: the track plays
// from any point and whole, and its blocks are kept.
TEST_F(MisbehavingSourceTest, AReplyWithMoreThanItsBlockIsPlayedFromIt)
{
    constexpr qint64 kLength = 3 * B + 4567;
    rawhttp::Site site([](const std::string &path, rawhttp::Range range, int fd) {
        const qint64 from = path == "/from-the-start.bin" ? 0 : std::max<qint64>(range.from, 0);
        rawhttp::sendText(fd, rangeHead(from, kLength - 1, kLength, path != "/unsized.bin"));
        rawhttp::sendStream(fd, from, kLength - from);
    });
    for (const char *path : {"/to-the-end.bin", "/unsized.bin", "/from-the-start.bin"}) {
        SCOPED_TRACE(path);
        const Reply tail = play(address(site, path), "bytes=2500000-");
        EXPECT_EQ(tail.status, 206);
        EXPECT_EQ(tail.field("content-range"),
                  "bytes 2500000-" + std::to_string(kLength - 1) + "/" + std::to_string(kLength));
        EXPECT_EQ(tail.bodyBytes, kLength - 2500000);
        EXPECT_TRUE(tail.bodyMatches);
        for (const char *round : {"from the source", "from the cache"}) {
            SCOPED_TRACE(round);
            const int requests = site.requests();
            const Reply whole = play(address(site, path));
            EXPECT_EQ(whole.status, 200);
            EXPECT_EQ(whole.field("content-length"), std::to_string(kLength));
            EXPECT_EQ(whole.bodyBytes, kLength);
            EXPECT_TRUE(whole.bodyMatches);
            EXPECT_FALSE(whole.cut);
            if (std::string(round) == "from the cache") {
                EXPECT_EQ(site.requests(), requests);
            }
        }
    }
}

// A source that answers every range with a 206 from the stream's first byte to its end, to a
// request without a range too, or with a 200 to that one. The stream is read from it about
// once, not up to each block again (which reads the square of its length), plays byte for
// byte, and a replay comes from the cache.
TEST_F(MisbehavingSourceTest, ASourceAnsweringEveryRangeFromTheStartIsReadAboutOnce)
{
    constexpr qint64 kLength = 21 * 1000 * 1000;
    std::atomic<qint64> sent{0};
    rawhttp::Site site([&](const std::string &path, rawhttp::Range range, int fd) {
        if (range.from < 0 && path == "/whole-without-range.bin")
            rawhttp::sendText(fd, wholeHead(kLength));
        else
            rawhttp::sendText(fd, rangeHead(0, kLength - 1, kLength));
        rawhttp::sendStream(fd, 0, kLength, 0, &sent);
    });
    for (const char *path : {"/always-206.bin", "/whole-without-range.bin"}) {
        SCOPED_TRACE(path);
        sent = 0;
        const Reply r = play(address(site, path));
        std::printf("%s: %.1f MB from the source for %.1f MB played\n", path, sent / 1e6,
                    r.bodyBytes / 1e6);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.bodyBytes, kLength);
        EXPECT_TRUE(r.bodyMatches);
        EXPECT_FALSE(r.cut);
        // The stream once, and what the first blocks and the replies given up on brought (what
        // the sockets took before the proxy let go of them), which does not grow with the
        // stream: about 10 MB here, and up to twice that on a busy machine, where the loopback
        // sockets of a reply given up on fill their buffers before it is closed. Read up to
        // each block again, it is more than ten times the stream.
        EXPECT_LT(sent, 3 * kLength);
        const int requests = site.requests();
        const Reply tail = play(address(site, path), "bytes=15000000-");
        EXPECT_EQ(tail.status, 206);
        EXPECT_EQ(tail.bodyBytes, kLength - 15000000);
        EXPECT_TRUE(tail.bodyMatches);
        EXPECT_EQ(site.requests(), requests) << "the replay did not come from the cache";
    }
}

// A source that aligns its replies to chunks of several blocks (2 and 4 MiB), as some do: a
// block's reply starts at its chunk's start, up to three blocks before the block, and runs to
// its chunk's end. A seek far in reads from the chunk, not from the stream's start, and
// seeks and a whole play together read the stream from the source about once.
TEST_F(MisbehavingSourceTest, ASourceAligningItsRepliesToChunksIsReadAboutOnce)
{
    constexpr qint64 kLength = 21 * 1000 * 1000;
    std::atomic<qint64> sent{0};
    rawhttp::Site site([&](const std::string &path, rawhttp::Range range, int fd) {
        const qint64 chunk = std::stoll(path.substr(1));
        if (range.from >= kLength) return serveRange(fd, range, kLength);
        if (range.from < 0) {
            rawhttp::sendText(fd, wholeHead(kLength));
            rawhttp::sendStream(fd, 0, kLength, 0, &sent);
            return;
        }
        const qint64 to = range.to < 0 ? kLength - 1 : std::min(range.to, kLength - 1);
        const qint64 from = range.from / chunk * chunk;
        const qint64 end = std::min((to / chunk + 1) * chunk, kLength) - 1;
        rawhttp::sendText(fd, rangeHead(from, end, kLength));
        rawhttp::sendStream(fd, from, end - from + 1, 0, &sent);
    });
    for (const qint64 chunk : {2 * B, 4 * B}) {
        SCOPED_TRACE(chunk);
        const std::string path = "/" + std::to_string(chunk);
        const QString url = address(site, path.c_str());
        sent = 0;
        // Near the end, then back, then the whole.
        const Reply far = play(url, "bytes=20000000-");
        EXPECT_EQ(far.status, 206);
        EXPECT_EQ(far.bodyBytes, kLength - 20000000);
        EXPECT_TRUE(far.bodyMatches);
        std::printf("chunks of %lld: %.1f MB from the source for the seek near the end\n", chunk,
                    sent / 1e6);
        EXPECT_LE(sent, kLength - 20000000 + chunk);
        const Reply back = play(url, "bytes=3000000-");
        EXPECT_EQ(back.bodyBytes, kLength - 3000000);
        EXPECT_TRUE(back.bodyMatches);
        const Reply whole = play(url);
        EXPECT_EQ(whole.bodyBytes, kLength);
        EXPECT_TRUE(whole.bodyMatches);
        std::printf("chunks of %lld: %.1f MB from the source for a %.1f MB stream\n", chunk,
                    sent / 1e6, kLength / 1e6);
        EXPECT_LT(sent, kLength + 2 * chunk);
        // Every block is kept.
        const qint64 before = sent;
        const Reply again = play(url, "bytes=1-");
        EXPECT_EQ(again.bodyBytes, kLength - 1);
        EXPECT_TRUE(again.bodyMatches);
        EXPECT_EQ(sent, before);
    }
}

// A source that answers a range from its start to the end of its chunk of 16 MiB: the reply to
// a block's range far into the chunk brings the rest of the chunk, but only the blocks up to
// eight after the block asked for are read and kept; the rest of the chunk is not read.
TEST_F(MisbehavingSourceTest, ALongChunkIsReadOnOnlyUpToTheBlocksKeptAfterTheOneAsked)
{
    constexpr qint64 kLength = 21 * 1000 * 1000;
    constexpr qint64 kChunk = 16 * B;
    constexpr qint64 kAsked = 4;
    rawhttp::Site site([&](const std::string &, rawhttp::Range range, int fd) {
        if (range.from < 0 || range.from >= kLength) return serveRange(fd, range, kLength);
        const qint64 end = std::min((range.from / kChunk + 1) * kChunk, kLength) - 1;
        rawhttp::sendText(fd, rangeHead(range.from, end, kLength));
        rawhttp::sendStream(fd, range.from, end - range.from + 1);
    });
    const Reply first =
        play(address(site, "/chunked.bin"),
             "bytes=" + std::to_string(kAsked * B) + "-" + std::to_string(kAsked * B + 1000));
    EXPECT_EQ(first.bodyBytes, 1001);
    EXPECT_TRUE(first.bodyMatches);
    QStringList expected{QStringLiteral("info")};
    for (qint64 index = kAsked; index <= kAsked + av::BlockArrival::kReadOn; ++index)
        expected << QString::number(index);
    expected.sort();
    ASSERT_TRUE(waitUntil([&] { return !cacheFiles().join(' ').contains(QStringLiteral(".part")); },
                          30000));
    QStringList kept;
    for (const QString &file : cacheFiles())
        kept << file.section(QLatin1Char('/'), -1);
    kept.sort();
    EXPECT_EQ(kept, expected) << kept.join(' ').toStdString();
}

// A play that broke off after 5 MB of a source that sends its whole stream whatever is asked,
// then a play from inside what it kept on past it: the stream is read from its start once more,
// and meanwhile the blocks kept go out to the player at once, not once the stream has come to
// them. The source holds the stream back (its head and first bytes sent) until the player has
// those blocks.
TEST_F(MisbehavingSourceTest, KeptBlocksGoOutWhileTheWholeStreamComesOnToThem)
{
    constexpr qint64 kLength = 21 * 1000 * 1000;
    constexpr qint64 kFirstPart = 5 * 1000 * 1000;
    // 0: the first play, which breaks off after its first part; 1: held back after the head and
    // the first bytes (a reply's head is taken with its first bytes); 2: the whole stream.
    // Only what the replies after the first play sent counts: a reply of the first may still
    // have its bytes in the socket's buffer.
    std::atomic<int> phase{0};
    std::atomic<qint64> sent{0};
    rawhttp::Site site([&](const std::string &, rawhttp::Range, int fd) {
        rawhttp::sendText(fd, wholeHead(kLength));
        if (phase == 0) {
            rawhttp::sendStream(fd, 0, kFirstPart, 0);
            waitFor([&] { return phase != 0; });
            return;
        }
        constexpr qint64 kFirstBytes = 1000;
        rawhttp::sendStream(fd, 0, kFirstBytes, 0, &sent);
        waitFor([&] { return phase == 2; });
        rawhttp::sendStream(fd, kFirstBytes, kLength - kFirstBytes, 0, &sent);
    });
    const Reply part = play(address(site, "/a.bin"), {}, 0, {}, [&](qint64 got) {
        if (got >= kFirstPart - B / 2 && phase == 0) phase = 1;
    });
    ASSERT_TRUE(part.cut);
    // Blocks 0 to 3 are kept: the play from 1 MB has them at once.
    qint64 sentWhenKeptArrived = -1;
    const Reply on = play(address(site, "/a.bin"), "bytes=1000000-", 0, {}, [&](qint64 got) {
        if (got >= 4 * B - 1000000 && sentWhenKeptArrived < 0) {
            sentWhenKeptArrived = sent;
            phase = 2;
        }
    });
    phase = 2;
    EXPECT_GE(sentWhenKeptArrived, 0) << "the kept blocks never went out";
    EXPECT_LT(sentWhenKeptArrived, B) << "the kept blocks waited for the stream to come to them";
    EXPECT_EQ(on.bodyBytes, kLength - 1000000);
    EXPECT_TRUE(on.bodyMatches);
}

// A refused reply says why in the log and fails the track: the player's next requests for it
// get 502 at once and never reach the source (a player asks again and again for a stream that
// stopped short). The one block of a stream answered with less than the block, refused before
// the head goes out; a source that ignores Range, whose stream is then not to be had; or bytes
// that run on past the range the head names, refused after the head and the block went out,
// the player then asking for the rest.
TEST_F(MisbehavingSourceTest, ARefusedReplyIsLoggedAndTheSourceIsNotAskedAgain)
{
    constexpr qint64 kLength = B / 2 + 321;
    rawhttp::Site site([](const std::string &path, rawhttp::Range range, int fd) {
        const qint64 from = std::max<qint64>(range.from, 0);
        if (path == "/short.bin") {
            rawhttp::sendText(fd, rangeHead(from, from + 999, kLength));
            rawhttp::sendStream(fd, from, 1000);
        } else if (path == "/gone.bin" && range.from < 0) {
            rawhttp::sendText(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n"
                                  "Connection: close\r\n\r\nnot here.");
        } else if (path == "/gone.bin") {
            rawhttp::sendText(fd, wholeHead(kLength));
            rawhttp::sendStream(fd, 0, kLength);
        } else {
            rawhttp::sendText(fd, rangeHead(from, kLength - 1, kLength, false));
            rawhttp::sendStream(fd, from, 10 * B);
        }
    });
    struct Case
    {
        const char *path;
        int status;
        const char *why;
    };
    for (const Case &c :
         {Case{"/short.bin", 502, "a block's reply is not that block (Content-Range: bytes 0-999/"},
          Case{"/gone.bin", 502, "its stream was answered with status 404"},
          Case{"/runs-on.bin", 200, "a block's reply ran past the block"}}) {
        SCOPED_TRACE(c.path);
        const QString url = address(site, c.path);
        const Reply first = play(url);
        EXPECT_EQ(first.status, c.status);
        EXPECT_TRUE(first.bodyMatches);
        EXPECT_TRUE(m_log.contains(QStringLiteral("stream proxy: %1: %2")
                                       .arg(site.url(c.path), QString::fromLatin1(c.why))));
        const int requests = site.requests();
        const Reply again = play(url, "bytes=" + std::to_string(first.bodyBytes) + "-");
        EXPECT_EQ(again.status, 502);
        EXPECT_EQ(site.requests(), requests);
    }
}

// A source that sends the whole stream whatever range is asked: the player gets it as it
// arrives, and what it has not read yet waits on disk. The player here reads nothing until
// the source has sent the last byte.
TEST_F(MisbehavingSourceTest, ASourceThatIgnoresRangeIsStreamedThroughFromDiskNotMemory)
{
    constexpr qint64 kLength = 64 * B + 321;
    std::atomic<int> sentWhole{0};
    rawhttp::Site site([&](const std::string &path, rawhttp::Range, int fd) {
        const bool withLength = path == "/whole.bin";
        rawhttp::sendText(fd, wholeHead(withLength ? kLength : -1));
        if (rawhttp::sendStream(fd, 0, kLength)) ++sentWhole;
    });
    struct Case
    {
        const char *path;
        bool lengthGiven;
    };
    for (const Case &c : {Case{"/whole.bin", true}, Case{"/unsized.bin", false}}) {
        SCOPED_TRACE(c.path);
        for (bool useCache : {true, false}) {
            SCOPED_TRACE(useCache ? "with the cache" : "without the cache");
            const int before = sentWhole;
            const testsupport::PeakWatch peak;
            ASSERT_TRUE(peak.canMeasure());
            const Reply r = play(address(site, c.path, useCache), {}, 0, [&](const Reply &) {
                EXPECT_TRUE(waitFor([&] { return sentWhole > before; }));
            });
            std::printf("%s (%s): peak memory growth %.1f MiB, %.2f s\n", c.path,
                        useCache ? "cached" : "uncached", peak.growthMiB(), peak.seconds());
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.field("content-length"), c.lengthGiven ? std::to_string(kLength) : "");
            EXPECT_EQ(r.bodyBytes, kLength);
            EXPECT_TRUE(r.bodyMatches);
            EXPECT_FALSE(r.cut);
            // The address sanitizer's allocator keeps freed blocks aside, so under it resident
            // memory grows with what passed through, not with what is held.
#ifndef __SANITIZE_ADDRESS__
            EXPECT_LT(peak.growthMiB(), 32);
#endif
        }
    }
    // A range of a stream whose length is known is cut from it, without the cache too.
    for (bool useCache : {false, true}) {
        SCOPED_TRACE(useCache ? "with the cache" : "without the cache");
        const int requests = site.requests();
        const Reply tail = play(address(site, "/whole.bin", useCache), "bytes=5000000-");
        EXPECT_EQ(tail.status, 206);
        EXPECT_EQ(tail.field("content-range"),
                  "bytes 5000000-" + std::to_string(kLength - 1) + "/" + std::to_string(kLength));
        EXPECT_EQ(tail.bodyBytes, kLength - 5000000);
        EXPECT_TRUE(tail.bodyMatches);
        // With the cache it comes from the blocks the first play kept.
        if (useCache) {
            EXPECT_EQ(site.requests(), requests);
        }
    }
    // The stream with a length is kept in blocks; one without cannot be, and each spool goes
    // with its play.
    const QString folder = QString::fromLatin1(
        QCryptographicHash::hash(site.url("/whole.bin").toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    QStringList kept{folder + QStringLiteral("/info")};
    for (int i = 0; i <= kLength / B; ++i)
        kept << folder + QLatin1Char('/') + QString::number(i);
    kept.sort();
    EXPECT_TRUE(waitUntil([&] { return cacheFiles() == kept; }, 30000))
        << cacheFiles().join(' ').toStdString();
}

// A source that sends its whole stream whatever is asked, counted in bytes: the stream read
// once is kept in blocks, so the player's seeks into it and a play after a restart cost the
// source nothing; a seek past what a broken-off play read reads the stream on once.
TEST_F(MisbehavingSourceTest, AStreamOfASourceThatIgnoresRangeIsReadOnceAndKept)
{
    constexpr qint64 kLength = 21 * 1000 * 1000;
    constexpr qint64 kFirstPart = 6 * 1000 * 1000;
    std::atomic<qint64> sent{0};
    std::atomic<bool> heldBack{false};
    rawhttp::Site site([&](const std::string &path, rawhttp::Range, int fd) {
        rawhttp::sendText(fd, wholeHead(kLength));
        // "/broken-off.bin" stops after its first part while held back: the play reading it
        // breaks off there.
        if (path == "/broken-off.bin" && heldBack) {
            rawhttp::sendStream(fd, 0, kFirstPart, 0, &sent);
            waitFor([&] { return !heldBack; });
            return;
        }
        rawhttp::sendStream(fd, 0, kLength, 0, &sent);
    });
    const Reply whole = play(address(site, "/whole.bin"));
    EXPECT_EQ(whole.bodyBytes, kLength);
    EXPECT_TRUE(whole.bodyMatches);
    const qint64 once = sent;
    std::printf("the play: %.1f MB from the source\n", once / 1e6);
    // The stream, and what the sockets took of the reply to the first block's range before the
    // proxy let go of it (a few MB over loopback; more on a busy machine).
    EXPECT_GE(once, kLength);
    EXPECT_LT(once, kLength * 3 / 2);
    for (const char *range : {"bytes=20000000-", "bytes=2500000-", "bytes=12000000-"}) {
        SCOPED_TRACE(range);
        const Reply seek = play(address(site, "/whole.bin"), range);
        EXPECT_EQ(seek.status, 206);
        EXPECT_EQ(seek.bodyBytes, kLength - std::stoll(std::string(range).substr(6)));
        EXPECT_TRUE(seek.bodyMatches);
        EXPECT_EQ(sent, once);
    }
    {
        // A restart: another proxy on the same cache folder.
        av::StreamProxy restarted(m_client, cacheDir());
        ASSERT_TRUE(restarted.start());
        const Reply again =
            play(restarted.proxiedUrl(QUrl(site.url("/whole.bin")), {}, QString()).toString(),
                 "bytes=1000-");
        EXPECT_EQ(again.bodyBytes, kLength - 1000);
        EXPECT_TRUE(again.bodyMatches);
        EXPECT_EQ(sent, once);
    }

    // A play that broke off after 5 MB; a seek into what it read, then past it.
    sent = 0;
    heldBack = true;
    const Reply part = play(address(site, "/broken-off.bin"), {}, 0, {}, [&](qint64 got) {
        if (got >= 5 * 1000 * 1000) heldBack = false;
    });
    EXPECT_TRUE(part.cut);
    const qint64 partCost = sent;
    const Reply back = play(address(site, "/broken-off.bin"), "bytes=1000000-4000000");
    EXPECT_EQ(back.bodyBytes, 3000001);
    EXPECT_TRUE(back.bodyMatches);
    EXPECT_EQ(sent, partCost);
    const Reply past = play(address(site, "/broken-off.bin"), "bytes=15000000-");
    EXPECT_EQ(past.bodyBytes, kLength - 15000000);
    EXPECT_TRUE(past.bodyMatches);
    std::printf("broken off: %.1f MB, then %.1f MB for the seek past it\n", partCost / 1e6,
                (sent - partCost) / 1e6);
    EXPECT_LT(sent - partCost, kLength * 3 / 2);
}

// A track played in part, then changed at its source: the next play learns the new length,
// drops the blocks kept of the old one and plays the new stream whole; the play after comes
// from the cache.
TEST_F(MisbehavingSourceTest, ATrackWhoseLengthChangedIsLearntAgain)
{
    std::mutex mutex;
    std::map<std::string, std::pair<qint64, int>> tracks; // length and content by path
    rawhttp::Site site([&](const std::string &path, rawhttp::Range range, int fd) {
        std::pair<qint64, int> track;
        {
            std::lock_guard lock(mutex);
            track = tracks.at(path);
        }
        serveRange(fd, range, track.first, track.second);
    });
    struct Case
    {
        const char *path;
        qint64 before, after;
    };
    for (const Case &c : {Case{"/shorter.bin", 3 * B + 5, 2 * B + 999},
                          Case{"/longer.bin", 2 * B + 10, 5 * B + 7}}) {
        SCOPED_TRACE(c.path);
        {
            std::lock_guard lock(mutex);
            tracks[c.path] = {c.before, 1};
        }
        const Reply partial = play(address(site, c.path), "bytes=0-99", 1);
        EXPECT_EQ(partial.status, 206);
        EXPECT_EQ(partial.bodyBytes, 100);
        EXPECT_TRUE(partial.bodyMatches);
        {
            std::lock_guard lock(mutex);
            tracks[c.path] = {c.after, 2};
        }
        for (const char *round : {"from the source", "from the cache"}) {
            SCOPED_TRACE(round);
            const int requests = site.requests();
            const testsupport::PeakWatch peak;
            ASSERT_TRUE(peak.canMeasure());
            const Reply r = play(address(site, c.path), {}, 2);
            std::printf("%s, %s: peak memory growth %.1f MiB, %.2f s\n", c.path, round,
                        peak.growthMiB(), peak.seconds());
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.field("content-length"), std::to_string(c.after));
            EXPECT_EQ(r.bodyBytes, c.after);
            EXPECT_TRUE(r.bodyMatches);
            EXPECT_FALSE(r.cut);
            if (std::string(round) == "from the cache") {
                EXPECT_EQ(site.requests(), requests);
            }
        }
    }
}

// The first block's bytes reach the player as they arrive, before the rest of the block.
TEST_F(MisbehavingSourceTest, TheFirstBytesGoOutBeforeTheirBlockHasArrived)
{
    constexpr qint64 kLength = 2 * B + 77;
    std::atomic<bool> release{false};
    rawhttp::Site site([&](const std::string &, rawhttp::Range range, int fd) {
        if (range.from != 0) return serveRange(fd, range, kLength);
        const qint64 to = std::min(range.to, kLength - 1);
        rawhttp::sendText(fd, rangeHead(0, to, kLength));
        rawhttp::sendStream(fd, 0, 1000);
        // The rest of the block waits until the player has had the first bytes.
        waitFor([&] { return release.load(); });
        rawhttp::sendStream(fd, 1000, to + 1 - 1000);
    });
    for (bool useCache : {true, false}) {
        SCOPED_TRACE(useCache ? "with the cache" : "without the cache");
        release = false;
        bool early = false;
        const Reply r = play(address(site, useCache ? "/a.bin" : "/b.bin", useCache), {}, 0, {},
                             [&](qint64 got) {
                                 if (got >= 1000 && !release) {
                                     early = true;
                                     release = true;
                                 }
                             });
        release = true;
        EXPECT_TRUE(early);
        EXPECT_EQ(r.bodyBytes, kLength);
        EXPECT_TRUE(r.bodyMatches);
    }
}

} // namespace
