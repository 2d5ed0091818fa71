#pragma once
// One player connection to the stream proxy: reads the request head, answers it and closes.

#include "platform/av/block_cache.h"
#include "platform/net/http_types.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace net {
class HttpClient;
}

namespace av {

struct ProxyEntry
{
    QString source;
    net::Headers headers;
    bool useCache = true;
    // The cookie partition every request for the stream is sent in.
    QString partition;
    // Set, for every connection to this address, once a reply of the source was refused: the
    // track has failed, and the player asking again (it does, many times, for a stream that
    // stopped short) gets 502 without the source being asked.
    std::shared_ptr<std::atomic<bool>> refused = std::make_shared<std::atomic<bool>>(false);
    // Whether the last request of the source got no reply because its site could not be
    // reached (refused, no such host, timed out); the player's failure is then the site's.
    std::shared_ptr<std::atomic<bool>> unreachable = std::make_shared<std::atomic<bool>>(false);
};

class BlockArrival;
class BlockBuffers;
class StreamSpool;

class ProxyConnection : public QObject
{
    Q_OBJECT
public:
    // lookup: the entry for a path, or nullopt (an unknown token or id).
    using Lookup = std::function<std::optional<ProxyEntry>(const QString &path)>;
    // Runs a task on this connection's thread (dropped when the proxy is gone); the client's
    // completions arrive on the pool and come back through it.
    using Post = std::function<void(std::function<void()>)>;

    // cache: the proxy's cache (not used for an entry that keeps out of it). spoolFolder: where
    // the stream of a source that ignores Range waits on disk for the player.
    ProxyConnection(QTcpSocket *socket, net::HttpClient &client, BlockCache cache,
                    QString spoolFolder, Lookup lookup, Post post,
                    std::shared_ptr<BlockBuffers> buffers);
    ~ProxyConnection() override;

    // Largest request head taken before the connection is refused.
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    // Blocks requested upstream at once while streaming: their round trips overlap.
    static constexpr int kFetchAhead = 4;
    // Blocks held at once (arrived ahead of their turn or on their way), and fetched blocks
    // whose disk write is not yet done: what bounds a connection's memory.
    static constexpr int kMaxHeld = 2 * kFetchAhead;

private:
    void onReadyRead();
    void answer(const QByteArray &head);
    // The player's range against a stream of `total` bytes; false when it cannot be met.
    bool resolveRange(qint64 total, qint64 *from, qint64 *to, bool *partial) const;
    // Fetches block `index` before the head goes out: its reply's head gives the stream's
    // length and type (and says whether the cached length still holds).
    void learn(qint64 index);
    void onLearnedHead(const std::shared_ptr<BlockArrival> &block);
    // The head of a block's reply is in (learning: the one fetched before the head goes out).
    void onFetchHead(const std::shared_ptr<BlockArrival> &block, bool learning);
    // Whether a reply on its way brings block `index` to the cache.
    bool coming(qint64 index) const;
    void beginBody();
    void pump();
    void pumpBlocks();
    void pumpSpool();
    // Sends what the cache holds of the block at the play's place; false when it holds none.
    bool sendCached();
    void fetchBlock(qint64 index, bool learning = false);
    void onBlockDone(const std::shared_ptr<BlockArrival> &block, const net::Response &r);
    // The source sent its whole stream for a range, or answered one from far before it: the
    // stream is passed through as it arrives, from one request for the whole of it, and its
    // blocks go to the cache when its length is known.
    void streamWhole();
    void onWholeHead();
    void onWholeDone(const net::Response &r);
    // Queues bytes [offset, offset + n) of a block buffer on the socket.
    void send(const QByteArray &buffer, qint64 offset, qint64 n);
    void write(const QByteArray &bytes);
    // Lets go of the buffers whose bytes the socket has handed to the kernel.
    void releaseSent();
    // Runs fn on this connection's thread, if it still exists then.
    std::function<void()> later(std::function<void(ProxyConnection *)> fn);
    void fail(int status, const QByteArray &extraHeaders = {});
    // The play cannot go on: says why in the log and fails it.
    void failPlay(const QByteArray &why);
    // A reply of the source was refused: fails the play and the track's later requests.
    void refuse(const QByteArray &why);
    void finish();

    QPointer<QTcpSocket> m_socket;
    net::HttpClient &m_client;
    BlockCache m_cache;
    QString m_spoolFolder;
    Lookup m_lookup;
    Post m_post;
    std::shared_ptr<BlockBuffers> m_buffers;
    // Blocks on their way or arrived ahead of the one being sent, by index: at most kMaxHeld.
    std::map<qint64, std::shared_ptr<BlockArrival>> m_ahead;
    // The whole stream, when the source answers ranges with the whole of it.
    std::shared_ptr<StreamSpool> m_spool;
    bool m_spoolEnded = false;
    // Buffers whose bytes the socket holds without a copy, by where they end in its output.
    std::deque<std::pair<qint64, QByteArray>> m_onSocket;
    qint64 m_queued = 0;
    bool m_pinned = false;
    bool m_headSent = false;
    QByteArray m_head;
    ProxyEntry m_entry;
    bool m_headOnly = false;
    bool m_hasRange = false;
    QByteArray m_rangeSpec;
    BlockCache::Info m_info;
    // The length the cache held when the play began (0: none), to be checked at the source.
    qint64 m_cachedLength = 0;
    bool m_lengthChanged = false;
    bool m_lengthKnown = true;
    qint64 m_pos = 0;
    qint64 m_end = 0;
    bool m_waiting = false;
    // Blocks fetched and not yet settled: arrived and written to the cache (or found unfit).
    std::vector<std::shared_ptr<BlockArrival>> m_fetching;
    // The source's replies bring several blocks: one is asked at a time.
    bool m_oneAtATime = false;
    bool m_done = false;
};

// Block-sized buffers that the proxy's connections use again, on the proxy's thread. A fresh
// buffer's pages are faulted in while the first block is received into it, which costs more
// than the receive itself (on a virtual machine several times more), so they outlive the
// connection that made them: a new play, or the player's new connection after a seek, starts
// on warm memory.
class BlockBuffers
{
public:
    // Buffers kept at most: more than one connection has in use at once (its blocks held, and
    // those queued on its socket).
    static constexpr int kMaxSpare = ProxyConnection::kMaxHeld + 4;

    // An empty buffer with room for a block; a kept one when one is free.
    QByteArray take();
    // Keeps a block's buffer for another block: taken again once nothing else holds it.
    void keep(QByteArray buffer);

private:
    std::vector<QByteArray> m_spare;
};

} // namespace av
