/*
 * Hands out loopback addresses for remote streams and answers them from a TCP server on a thread
 * of its own. start() has to succeed first; proxiedUrl() then files the source under a fresh id,
 * and a connection finds it again by the path the player asks for. Both sides meet in Shared,
 * whose mutex guards the entries and the relay, and which the server's closures co-own.
 * Completions from other threads reach the server's thread as tasks queued through the relay.
 */
#include "platform/av/stream_proxy.h"

#include "platform/av/proxy_connection.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>

namespace av {

struct StreamProxy::Shared
{
    QMutex mutex;
    QString token;
    QString cacheDir;
    std::shared_ptr<CacheBudget> budget;
    QHash<QString, ProxyEntry> entries;
    quint64 nextId = 0;
    // The server's object on its thread, while it exists; completions post through it.
    QObject *relay = nullptr;

    // The mutex is held across the call because the destructor clears relay under it before the
    // server is deleted, so the object cannot go away in between. The call just queues, so the
    // task runs later without this lock. With no relay the task is dropped.
    void post(std::function<void()> task)
    {
        QMutexLocker lock(&mutex);
        if (relay) QMetaObject::invokeMethod(relay, std::move(task), Qt::QueuedConnection);
    }

    std::optional<ProxyEntry> lookup(const QString &path)
    {
        // "/<token>/<id>"
        const QStringList parts = path.split(QLatin1Char('/'));
        QMutexLocker lock(&mutex);
        // "/ab12/3" splits into "", "ab12" and "3", hence three parts with an empty first one.
        if (parts.size() != 3 || !parts[0].isEmpty() || parts[1] != token) return std::nullopt;
        const auto it = entries.constFind(parts[2]);
        if (it == entries.constEnd()) return std::nullopt;
        return *it;
    }
};

class StreamProxy::Server
{
public:
    QThread thread;
    QTcpServer *tcp = nullptr;
    quint16 port = 0;
};

StreamProxy::StreamProxy(net::HttpClient &client, const QString &cacheDir)
    : m_shared(std::make_shared<Shared>()), m_server(std::make_unique<Server>())
{
    m_shared->cacheDir = cacheDir;
    if (!cacheDir.isEmpty())
        m_shared->budget = std::make_shared<CacheBudget>(cacheDir, kDefaultCacheBytes);
    // Padding keeps leading zeros: 0xff becomes 00000000000000ff, so the token has 32 digits
    // whatever the numbers are.
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    m_shared->token = QString::number(a, 16).rightJustified(16, QLatin1Char('0')) +
                      QString::number(b, 16).rightJustified(16, QLatin1Char('0'));
    m_server->thread.setObjectName(QStringLiteral("stream proxy"));
    m_clientRef = &client;
}

StreamProxy::~StreamProxy()
{
    {
        // From here on post() drops its tasks; those queued earlier still run, as the deletion
        // below is queued behind them.
        QMutexLocker lock(&m_shared->mutex);
        m_shared->relay = nullptr;
    }
    if (m_server->thread.isRunning()) {
        QTcpServer *tcp = m_server->tcp;
        // Connections are children of the server: they go with it, on their own thread.
        QMetaObject::invokeMethod(
            tcp, [tcp] { delete tcp; }, Qt::BlockingQueuedConnection);
        m_server->thread.quit();
        // A QThread must have ended before it is destroyed.
        m_server->thread.wait();
    }
}

bool StreamProxy::start()
{
    // A second call repeats the first one's answer, so a failed listen is not tried again.
    if (m_server->tcp) return m_server->port != 0;
    m_server->thread.start();
    auto *tcp = new QTcpServer;
    tcp->moveToThread(&m_server->thread);
    m_server->tcp = tcp;
    std::shared_ptr<Shared> shared = m_shared;
    net::HttpClient *client = m_clientRef;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        tcp,
        [tcp, shared, client, &port] {
            // Spools left by a run that ended before its plays did.
            const QDir cache(shared->cacheDir);
            // An empty path would make QDir stand for the current directory. The sweep comes
            // before listening, when this server has no spools yet.
            if (!shared->cacheDir.isEmpty())
                for (const QString &name :
                     cache.entryList({QStringLiteral("spool-*")}, QDir::Dirs | QDir::Hidden))
                    QDir(cache.filePath(name)).removeRecursively();
            if (!tcp->listen(QHostAddress::LocalHost, 0)) return;
            port = tcp->serverPort();
            {
                QMutexLocker lock(&shared->mutex);
                shared->relay = tcp;
            }
            auto buffers = std::make_shared<BlockBuffers>();
            QObject::connect(tcp, &QTcpServer::newConnection, tcp, [tcp, shared, client, buffers] {
                // A stream that waits on disk for the player waits beside the cache, or in
                // the temporary folder when there is no cache.
                const QString spool =
                    shared->cacheDir.isEmpty() ? QDir::tempPath() : shared->cacheDir;
                while (QTcpSocket *socket = tcp->nextPendingConnection()) {
                    auto *c = new ProxyConnection(
                        socket, *client, BlockCache(shared->cacheDir, shared->budget), spool,
                        [shared](const QString &path) { return shared->lookup(path); },
                        [shared](std::function<void()> task) { shared->post(std::move(task)); },
                        buffers);
                    c->setParent(tcp);
                }
            });
        },
        Qt::BlockingQueuedConnection);
    // The blocking call has returned, so the lambda's write to port by reference is over.
    m_server->port = port;
    return port != 0;
}

quint16 StreamProxy::port() const
{
    return m_server->port;
}

void StreamProxy::setCacheLimit(qint64 bytes)
{
    if (m_shared->budget) m_shared->budget->setLimit(bytes);
}

QUrl StreamProxy::proxiedUrl(const QUrl &source, const net::Headers &headers,
                             const QString &partition, bool useCache)
{
    const QString scheme = source.scheme().toLower();
    // Port 0 means start() has not succeeded, so there is no server to point to.
    if (m_server->port == 0 || !source.isValid() || source.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    QMutexLocker lock(&m_shared->mutex);
    // Ids count up from 1, so asking twice for one source gives two addresses, each with its own
    // headers and partition.
    const QString id = QString::number(++m_shared->nextId);
    m_shared->entries.insert(
        id, ProxyEntry{source.toString(QUrl::FullyEncoded), headers, useCache, partition});
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->port);
    url.setPath(QLatin1Char('/') + m_shared->token + QLatin1Char('/') + id);
    return url;
}

bool StreamProxy::unreachable(const QUrl &proxied) const
{
    const std::optional<ProxyEntry> entry = m_shared->lookup(proxied.path());
    // An address that lookup() does not know counts as reachable.
    return entry && entry->unreachable->load();
}

} // namespace av
