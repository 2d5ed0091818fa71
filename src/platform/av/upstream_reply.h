#pragma once
// What an upstream reply fills as it arrives on the HTTP client's event thread, for the stream
// proxy's thread to send from while it is still arriving: a block's buffer (`BlockArrival`)
// or, for a source that sends its whole stream whatever range is asked, a spool file on disk
// (`StreamSpool`). The head is checked on the client's thread before any of the body is taken,
// and no reply is taken past what it may bring.

#include "platform/av/block_cache.h"
#include "platform/net/http_types.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>

namespace av {

// "bytes a-b/total" of a 206 reply (total -1 for "*").
bool parseContentRange(const QString &value, qint64 *start, qint64 *end, qint64 *total);

// Bytes arrived so far, and the wake-up of the proxy's thread when it waits for more: one
// wake-up per wait, none while it does not wait.
class Arrived
{
public:
    // Client thread: n more bytes are in place.
    void add(qint64 n, const std::function<void()> &wake);
    qint64 count() const { return m_count.load(std::memory_order_acquire); }
    // Proxy thread: it waits for more than `have` bytes. False when they are already in (no
    // wake-up comes then).
    bool waitBeyond(qint64 have);

private:
    std::atomic<qint64> m_count{0};
    std::atomic<bool> m_waiting{false};
};

// Whole blocks of a stream gathered from the pieces of a reply as they arrive (client thread),
// each written to the cache once whole unless the cache holds it already. A block is gathered
// from its first byte only.
class BlockKeeper
{
public:
    BlockKeeper() = default;
    // stored: runs after each block written (may be empty).
    BlockKeeper(BlockCache cache, QString source, std::function<void()> stored = {})
        : m_cache(std::move(cache)), m_source(std::move(source)), m_stored(std::move(stored))
    {
    }
    bool enabled() const { return m_cache.enabled(); }
    // The piece of a stream of `total` bytes at `pos`: the parts of the blocks `wanted(index)`
    // names are gathered; nothing past the stream's end is.
    template <class Wanted>
    void take(qint64 pos, const char *data, qsizetype n, qint64 total, const Wanted &wanted)
    {
        for (qsizetype at = 0; at < n;) {
            const qint64 index = pos / BlockCache::kBlockBytes;
            const qint64 offset = pos - index * BlockCache::kBlockBytes;
            const qint64 size = BlockCache::blockBytes(index, total);
            if (size <= offset) break;
            const qsizetype part = qsizetype(std::min<qint64>(n - at, size - offset));
            if (wanted(index)) gather(index, offset, data + at, part, size);
            at += part;
            pos += part;
        }
    }

private:
    void gather(qint64 index, qint64 offset, const char *data, qsizetype n, qint64 size);

    BlockCache m_cache{QString()};
    QString m_source;
    std::function<void()> m_stored;
    QByteArray m_block;
};

// One block of a stream fetched by a Range request of exactly its bytes. A source may answer
// with a longer range that holds the block (up to the stream's end, or from before it: HTTP
// lets a server send more than asked, its Content-Range says what came, and some align their
// replies to chunks of several blocks); the block is cut from such a reply. With a cache, the
// reply's other whole blocks are kept too, those before the block and up to kReadOn after it,
// so that a source aligning its replies is read about once; without one the rest is not read.
// A reply from the stream's start, more than a block before the block, or one that starts
// more than kMaxEarly before it, is not read at all (startsEarly()): a source answering every
// range from the stream's start would have each block read everything before it, the traffic
// growing with the square of the stream's length, so its stream is taken whole instead.
class BlockArrival
{
public:
    // Blocks a reply is read on for past its own, and how far before its block one may start.
    static constexpr qint64 kReadOn = 8;
    static constexpr qint64 kMaxEarly = 8 * BlockCache::kBlockBytes;

    // buffer: room for a block, taken on the proxy's thread. length: the stream's length as
    // known (0: not known, this reply's head tells it).
    BlockArrival(qint64 index, qint64 length, QByteArray buffer);

    // Before the request: the reply's other whole blocks go to the cache, when its stream's
    // length is `verify` (0: any); `stored` runs on the client's thread after each.
    void keepOthers(BlockCache cache, QString source, qint64 verify, std::function<void()> stored);
    // Whether the reply, its head in, brings block `other` for the cache (its own is not).
    bool brings(qint64 other) const
    {
        return other != index && other >= m_othersFrom.load() && other <= m_othersTo.load();
    }
    // Whether it brings any block besides its own; read after the head is reported.
    bool bringsOthers() const { return m_othersTo.load() >= m_othersFrom.load(); }

    const qint64 index;
    // The stream's length this reply must match (0: any).
    const qint64 length;
    // Sized to a whole block; bytes [0, arrived) are the block's.
    const QByteArray bytes;
    Arrived arrived;
    // Posts a wake-up to the proxy's thread; set before the request goes out.
    std::function<void()> wake;

    // Client thread. The head must be a 206 of a range that holds this block, of a stream of
    // `length` bytes (any length when not known); the block's size and the stream's length and
    // type are then taken from it. A refused head leaves the reason in refusal().
    bool takeHead(int status, const net::Headers &headers);
    // Client thread: keeps the block's bytes of the reply's, and writes each other block it
    // brings to the cache once whole. Refuses bytes past the range the head named, the rest of
    // a longer reply once the blocks it is read for are whole (trimmed()), and anything once
    // cancelled.
    bool takeBody(const char *data, qsizetype n);

    // Set by takeHead before the first byte is taken; read on the proxy's thread after the
    // head or the reply's end is reported there.
    qint64 expected() const { return m_expected.load(); }
    qint64 total() const { return m_total.load(); }
    QByteArray type;
    // Whether the reply brought more than its block.
    bool overran() const { return m_overran.load(); }
    // The head was refused because the reply starts more than a block before this block.
    bool startsEarly() const { return m_startsEarly.load(); }
    bool complete() const { return m_expected > 0 && arrived.count() == m_expected; }
    // The block was taken whole from a longer reply, whose rest was not read.
    bool trimmed() const { return m_trimmed.load(); }
    // The block is whole and its reply ended well, or was cut short once it was whole, or broke
    // off after it while other blocks were read from it.
    bool received(const net::Response &r) const
    {
        return complete() && !overran() && (r.ok() || trimmed() || m_readingOn.load());
    }
    // Why the head was refused (empty when it was not); read after the reply's end is reported.
    const QByteArray &refusal() const { return m_refusal; }
    // The block's bytes, once complete.
    QByteArrayView block() const { return {bytes.constData(), m_expected.load()}; }
    // Stops the transfer at its next bytes (nobody needs them).
    void cancel() { m_cancelled = true; }

private:
    char *const m_data;
    std::atomic<qint64> m_expected{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_overran{false};
    std::atomic<bool> m_startsEarly{false};
    std::atomic<bool> m_trimmed{false};
    QByteArray m_refusal;
    // Client thread only: where the reply starts, all it may bring, and what came.
    qint64 m_start = 0;
    qint64 m_replyBytes = 0;
    // Where the last block it is read for ends.
    qint64 m_wantedEnd = 0;
    qint64 m_received = 0;
    std::atomic<bool> m_cancelled{false};
    // The other blocks kept of the reply (none while from > to), and the one being gathered.
    std::atomic<qint64> m_othersFrom{0};
    std::atomic<qint64> m_othersTo{-1};
    std::atomic<bool> m_readingOn{false};
    BlockKeeper m_keeper;
    qint64 m_verify = 0;
};

// The whole stream of a source that ignores Range, or answers ranges from the stream's
// start, as it arrives, written to a file of its own (removed with the spool) so that bytes the
// player has not taken yet wait on disk, not in memory. Nothing of it is cached unless
// keepBlocks() says where.
class StreamSpool
{
public:
    // folder: where the spool's file is made. length: the stream's length when known (0: not).
    StreamSpool(const QString &folder, qint64 length);

    bool isOpen() const { return m_writer.isOpen(); }
    // Before the request: the stream's blocks go to the cache as they are written, when its
    // head gives a length that is `length` (0: any); a stream without a length is not kept.
    void keepBlocks(BlockCache cache, QString source, qint64 length);
    // Whether its blocks go to the cache; read after the head is reported.
    bool keepsBlocks() const { return m_keeping.load(); }
    // Client thread: the head must be a 200, or a 206 of the whole stream from its first byte,
    // whose length (when it gives one, and when the stream's length is known) is the stream's.
    // A refused head leaves the reason in refusal().
    bool takeHead(int status, const net::Headers &headers);
    // Client thread: writes the bytes to the file (and each block that is whole to the cache,
    // before its bytes count as arrived); refuses past the stream's length, or once cancelled.
    // (The client's own body bound, net::kMaxBodyBytes, ends a longer stream.)
    bool takeBody(const char *data, qsizetype n);
    // Proxy thread: reads n bytes at `offset` (all arrived) into *into.
    bool read(qint64 offset, qint64 n, QByteArray *into);
    void cancel() { m_cancelled = true; }

    Arrived arrived;
    std::function<void()> wake;
    // The length the head gave (-1: none); read after the head is reported.
    qint64 headLength() const { return m_headLength.load(); }
    QByteArray type;
    // Why the head was refused (empty when it was not); read after the reply's end is reported.
    const QByteArray &refusal() const { return m_refusal; }

private:
    QTemporaryDir m_dir;
    QFile m_writer;
    QFile m_reader;
    const qint64 m_length;
    std::atomic<qint64> m_headLength{-1};
    std::atomic<bool> m_cancelled{false};
    QByteArray m_refusal;
    // Where whole blocks are kept (client thread), for a stream of this length (0: any).
    BlockKeeper m_keeper;
    qint64 m_keepLength = 0;
    std::atomic<bool> m_keeping{false};
};

} // namespace av
