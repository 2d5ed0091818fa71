#include "platform/av/proxy_connection.h"

#include "platform/net/http_client.h"

#include <QRegularExpression>

#include <algorithm>

namespace av {
namespace {

constexpr qint64 B = BlockCache::kBlockBytes;
// Bytes queued on the socket past which the proxy waits for the player to read on.
constexpr qint64 kHighWater = 2 * B;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Bad Gateway";
    }
}

// "bytes a-b/total" of a 206 reply: its start and the total (-1 when not given).
bool parseContentRange(const QString &value, qint64 *start, qint64 *total)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const auto m = re.match(value);
    if (!m.hasMatch()) return false;
    *start = m.captured(1).toLongLong();
    *total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong();
    return true;
}

// A 206 reply whose body carries exactly block `index` of a stream of `length` bytes.
bool isBlockReply(const net::Response &r, const QByteArray &body, qint64 index, qint64 length)
{
    qint64 start = 0, total = 0;
    return r.ok() && r.status == 206 &&
           parseContentRange(r.headers.value(QStringLiteral("Content-Range")), &start, &total) &&
           start == index * B && total == length &&
           body.size() == BlockCache::blockBytes(index, length);
}

} // namespace

QByteArray BlockBuffers::take()
{
    // A buffer still shared is still queued on a socket (or held by a reply on its way).
    const auto it = std::find_if(m_spare.begin(), m_spare.end(),
                                 [](const QByteArray &b) { return b.isDetached(); });
    if (it == m_spare.end()) {
        QByteArray fresh;
        fresh.reserve(B);
        return fresh;
    }
    QByteArray buffer = std::move(*it);
    m_spare.erase(it);
    buffer.resize(0); // keeps its capacity
    return buffer;
}

void BlockBuffers::keep(QByteArray buffer)
{
    if (buffer.capacity() == B && int(m_spare.size()) < kMaxSpare)
        m_spare.push_back(std::move(buffer));
}

ProxyConnection::ProxyConnection(QTcpSocket *socket, net::HttpClient &client, QString cacheDir,
                                 Lookup lookup, Post post, std::shared_ptr<BlockBuffers> buffers)
    : m_socket(socket), m_client(client), m_cache(std::move(cacheDir)), m_lookup(std::move(lookup)),
      m_post(std::move(post)), m_buffers(std::move(buffers))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &ProxyConnection::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &ProxyConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState) deleteLater();
    });
}

ProxyConnection::~ProxyConnection()
{
    for (auto &[index, block] : m_ahead)
        m_buffers->keep(std::move(block));
}

void ProxyConnection::onReadyRead()
{
    if (!m_head.isNull() && m_head.endsWith("\r\n\r\n")) return m_socket->readAll(), void();
    m_head += m_socket->readAll();
    const qsizetype end = m_head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_head.size() > kMaxHeadBytes) fail(400);
        return;
    }
    m_head.truncate(end + 4);
    answer(m_head);
}

void ProxyConnection::answer(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() != 3) return fail(400);
    if (request[0] != "GET" && request[0] != "HEAD") return fail(405);
    m_headOnly = request[0] == "HEAD";
    const std::optional<ProxyEntry> entry = m_lookup(QString::fromLatin1(request[1]));
    if (!entry) return fail(404);
    m_entry = *entry;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.toLower().startsWith("range:")) {
            m_hasRange = true;
            m_rangeSpec = line.mid(6).trimmed();
        }
    }
    if (!m_entry.useCache) m_cache = BlockCache({});
    if (const auto info = m_cache.info(m_entry.source)) {
        m_info = *info;
        return beginBody();
    }
    learnLength();
}

void ProxyConnection::fetch(qint64 from, qint64 to, std::function<void(const net::Response &)> done,
                            std::function<void(const net::Response &)> onArrival,
                            std::function<bool(const char *, qsizetype)> onBody)
{
    net::Request r;
    r.onBody = std::move(onBody);
    r.url = m_entry.source;
    r.headers = m_entry.headers;
    r.headers.set(QStringLiteral("Range"), QStringLiteral("bytes=%1-%2").arg(from).arg(to));
    r.deadline = net::kMaxDeadline;
    QPointer<ProxyConnection> self(this);
    Post post = m_post;
    m_client.send(r, [post, self, done, onArrival](const net::Response &response) {
        post([self, done, response] {
            if (self) done(response);
        });
        if (onArrival) onArrival(response);
    });
}

void ProxyConnection::learnLength()
{
    m_waiting = true;
    fetch(0, B - 1, [this](const net::Response &r) {
        m_waiting = false;
        if (!r.ok() || !r.hasSuccessStatus()) return fail(502);
        m_info.type = r.headers.value(QStringLiteral("Content-Type")).toLatin1();
        if (r.status == 206) {
            qint64 start = 0, total = 0;
            if (!parseContentRange(r.headers.value(QStringLiteral("Content-Range")), &start,
                                   &total) ||
                start != 0 || total <= 0 || r.body.size() != BlockCache::blockBytes(0, total))
                return fail(502);
            m_info.length = total;
            m_cache.storeBlock(m_entry.source, 0, r.body);
            m_ahead[0] = r.body;
        } else {
            // The source ignores ranges: its whole stream came at once.
            if (r.body.isEmpty()) return fail(502);
            m_info.length = r.body.size();
            m_whole = r.body;
            for (qint64 i = 0; i * B < m_info.length; ++i)
                m_cache.storeBlock(m_entry.source, i, m_whole.mid(i * B, B));
        }
        m_cache.storeInfo(m_entry.source, m_info);
        beginBody();
    });
}

void ProxyConnection::beginBody()
{
    const qint64 total = m_info.length;
    qint64 from = 0, to = total - 1;
    bool partial = false;
    static const QRegularExpression re(QStringLiteral(R"(^bytes=(\d*)-(\d*)$)"));
    const auto m = re.match(QString::fromLatin1(m_rangeSpec).remove(QLatin1Char(' ')));
    if (m_hasRange && m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
        partial = true;
        if (m.captured(1).isEmpty()) {
            from = std::max<qint64>(0, total - m.captured(2).toLongLong());
        } else {
            from = m.captured(1).toLongLong();
            if (!m.captured(2).isEmpty()) to = std::min(to, m.captured(2).toLongLong());
        }
        if (from >= total || from > to)
            return fail(416, "Content-Range: bytes */" + QByteArray::number(total) + "\r\n");
    }
    m_pos = from;
    m_end = to;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(partial ? 206 : 200) + ' ' + reason(partial ? 206 : 200) +
        "\r\nContent-Type: " +
        (m_info.type.isEmpty() ? QByteArray("application/octet-stream") : m_info.type) +
        "\r\nContent-Length: " + QByteArray::number(to - from + 1) + "\r\nAccept-Ranges: bytes\r\n";
    if (partial)
        head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) +
                '/' + QByteArray::number(total) + "\r\n";
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
    m_headSent = true;
    if (m_headOnly) return finish();
    pump();
}

void ProxyConnection::pump()
{
    if (!m_headSent || m_done || m_waiting || !m_socket) return;
    while (m_pos <= m_end && m_socket->bytesToWrite() < kHighWater) {
        const qint64 index = m_pos / B;
        // The play ends only once every block it fetched is on disk: a replay right after
        // never misses one.
        if (index == m_end / B && m_unsettled > 0) break;
        if (!m_whole.isEmpty()) {
            sendSlice(index, m_whole.mid(index * B, B));
            continue;
        }
        // Blocks before the one being sent are no longer needed; their buffers serve again.
        for (auto it = m_ahead.begin(); it != m_ahead.end() && it->first < index;
             it = m_ahead.erase(it))
            m_buffers->keep(std::move(it->second));
        const auto held = m_ahead.find(index);
        if (held != m_ahead.end()) {
            if (held->second.isEmpty()) break; // still on its way
            sendSlice(index, held->second);
            continue;
        }
        QByteArray block = m_buffers->take();
        if (!m_cache.readBlock(m_entry.source, index, BlockCache::blockBytes(index, m_info.length),
                               &block)) {
            m_buffers->keep(std::move(block));
            fetchBlock(index);
            break;
        }
        sendSlice(index, block);
        m_buffers->keep(std::move(block));
    }
    if (m_done) return;
    if (m_pos > m_end) return finish();
    // Keep the next blocks coming while this one waits or drains: up to kFetchAhead on their
    // way, and never more than kMaxHeld blocks held nor that many not yet on disk.
    const qint64 last = std::min(m_end / B, m_pos / B + kMaxHeld - 1);
    for (qint64 index = m_pos / B + 1; index <= last && m_whole.isEmpty(); ++index) {
        const auto onItsWay = std::count_if(m_ahead.begin(), m_ahead.end(),
                                            [](const auto &held) { return held.second.isEmpty(); });
        if (onItsWay >= kFetchAhead || int(m_ahead.size()) >= kMaxHeld || m_unsettled >= kMaxHeld)
            break;
        if (m_ahead.count(index)) continue;
        if (m_cache.has(m_entry.source, index, BlockCache::blockBytes(index, m_info.length)))
            break; // cached: read when its turn comes
        fetchBlock(index);
    }
}

void ProxyConnection::fetchBlock(qint64 index)
{
    m_ahead[index] = QByteArray();
    const qint64 from = index * B;
    const qint64 length = m_info.length;
    // The client receives the block straight into a buffer this connection used before (no
    // fresh pages to fault in for every block). This thread sends it while the thread its
    // reply arrived on writes it to the cache; until that is done the block is unsettled, and
    // a slow disk holds back the fetching (kMaxHeld) instead of piling blocks up in memory.
    auto body = std::make_shared<QByteArray>(m_buffers->take());
    ++m_unsettled;
    QPointer<ProxyConnection> self(this);
    fetch(
        from, from + BlockCache::blockBytes(index, length) - 1,
        [this, index, body](const net::Response &r) { onBlock(index, r, *body); },
        [cache = m_cache, source = m_entry.source, index, length, body, post = m_post,
         self](const net::Response &r) {
            if (isBlockReply(r, *body, index, length)) cache.storeBlock(source, index, *body);
            post([self] {
                if (!self) return;
                --self->m_unsettled;
                self->pump();
            });
        },
        [body](const char *data, qsizetype n) {
            body->append(data, n);
            return true;
        });
}

void ProxyConnection::onBlock(qint64 index, const net::Response &r, const QByteArray &body)
{
    if (m_done) return;
    if (!r.ok() || !r.hasSuccessStatus()) return fail(502);
    if (r.status == 200 && body.size() == m_info.length) {
        m_whole = body;
        m_ahead.clear();
        return pump();
    }
    if (!isBlockReply(r, body, index, m_info.length)) return fail(502);
    if (m_ahead.count(index)) m_ahead[index] = body;
    pump();
}

void ProxyConnection::sendSlice(qint64 index, const QByteArray &block)
{
    const qint64 offset = m_pos - index * B;
    const qint64 n = std::min<qint64>(block.size() - offset, m_end - m_pos + 1);
    if (n <= 0) return fail(502);
    // A whole block goes to the socket as it is: the socket keeps the shared bytes as one
    // piece of its buffer and hands them to the kernel in large writes, where a copy would be
    // cut into small pieces, each its own write.
    if (offset == 0 && n == block.size())
        m_socket->write(block);
    else
        m_socket->write(block.constData() + offset, n);
    m_pos += n;
}

void ProxyConnection::fail(int status, const QByteArray &extraHeaders)
{
    m_done = true;
    if (!m_socket) return;
    if (m_headSent) {
        // The player already has a head promising more: cut the connection so it sees the loss.
        m_socket->abort();
        return;
    }
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n" +
                    extraHeaders + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    m_socket->disconnectFromHost();
}

void ProxyConnection::finish()
{
    m_done = true;
    m_socket->disconnectFromHost();
}

} // namespace av
