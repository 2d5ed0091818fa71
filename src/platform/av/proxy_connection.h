#pragma once
// One player connection to the stream proxy: reads the request head, answers it and closes.

#include "platform/av/block_cache.h"
#include "platform/net/http_types.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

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
};

class BlockBuffers;

class ProxyConnection : public QObject
{
    Q_OBJECT
public:
    // lookup: the entry for a path, or nullopt (an unknown token or id).
    using Lookup = std::function<std::optional<ProxyEntry>(const QString &path)>;
    // Runs a task on this connection's thread (dropped when the proxy is gone); the client's
    // completions arrive on the pool and come back through it.
    using Post = std::function<void(std::function<void()>)>;

    ProxyConnection(QTcpSocket *socket, net::HttpClient &client, QString cacheDir, Lookup lookup,
                    Post post, std::shared_ptr<BlockBuffers> buffers);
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
    void learnLength();
    void beginBody();
    void pump();
    void fetchBlock(qint64 index);
    void onBlock(qint64 index, const net::Response &r, const QByteArray &body);
    // Sends an upstream request for bytes [from, to]; the reply comes back on this thread,
    // after onArrival (when given) has seen it on the thread where it arrived. With onBody
    // the reply's body goes there as it arrives instead of into the response.
    void fetch(qint64 from, qint64 to, std::function<void(const net::Response &)> done,
               std::function<void(const net::Response &)> onArrival = {},
               std::function<bool(const char *, qsizetype)> onBody = {});
    void sendSlice(qint64 index, const QByteArray &block);
    void fail(int status, const QByteArray &extraHeaders = {});
    void finish();

    QPointer<QTcpSocket> m_socket;
    net::HttpClient &m_client;
    BlockCache m_cache;
    Lookup m_lookup;
    Post m_post;
    // The whole stream, when the source answers ranges with the whole of it.
    QByteArray m_whole;
    // Blocks fetched ahead of the one being sent, by index; an empty entry is on its way.
    // At most kFetchAhead of them, so a connection holds a bounded amount of the stream.
    std::map<qint64, QByteArray> m_ahead;
    std::shared_ptr<BlockBuffers> m_buffers;
    bool m_headSent = false;
    QByteArray m_head;
    ProxyEntry m_entry;
    bool m_headOnly = false;
    bool m_hasRange = false;
    QByteArray m_rangeSpec;
    BlockCache::Info m_info;
    qint64 m_pos = 0;
    qint64 m_end = 0;
    bool m_waiting = false;
    // Blocks fetched and not yet settled: arrived and written to the cache (or found unfit).
    int m_unsettled = 0;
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
