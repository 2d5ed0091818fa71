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
                    Post post);

    // Largest request head taken before the connection is refused.
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    // Blocks requested upstream at once while streaming: their round trips overlap.
    static constexpr int kFetchAhead = 4;

private:
    void onReadyRead();
    void answer(const QByteArray &head);
    void learnLength();
    void beginBody();
    void pump();
    void fetchBlock(qint64 index);
    void onBlock(qint64 index, const net::Response &r);
    // Sends an upstream request for bytes [from, to]; the reply comes back on this thread,
    // after onArrival (when given) has seen it on the thread where it arrived.
    void fetch(qint64 from, qint64 to, std::function<void(const net::Response &)> done,
               std::function<void(const net::Response &)> onArrival = {});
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
    bool m_done = false;
};

} // namespace av
