#include "platform/av/proxy_connection.h"

#include "platform/av/upstream_reply.h"
#include "platform/net/http_client.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace av {
namespace {

constexpr qint64 B = BlockCache::kBlockBytes;
// Bytes queued on the socket past which the proxy waits for the player to read on.
constexpr qint64 kHighWater = 2 * B;
// More than the client receives at once.
constexpr qint64 kReceiveSlack = 512 * 1024;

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

ProxyConnection::ProxyConnection(QTcpSocket *socket, net::HttpClient &client, BlockCache cache,
                                 QString spoolFolder, Lookup lookup, Post post,
                                 std::shared_ptr<BlockBuffers> buffers)
    : m_socket(socket), m_client(client), m_cache(std::move(cache)),
      m_spoolFolder(std::move(spoolFolder)), m_lookup(std::move(lookup)), m_post(std::move(post)),
      m_buffers(std::move(buffers))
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
    // The socket may hold bytes of the buffers below without a copy: it goes first.
    if (m_socket) {
        m_socket->disconnect(this);
        delete m_socket.data();
    }
    for (auto &[index, block] : m_ahead) {
        // Without the cache nobody needs the rest of a block; with it, the block is kept.
        if (!m_cache.enabled()) block->cancel();
        m_buffers->keep(block->bytes);
    }
    for (auto &[end, buffer] : m_onSocket)
        m_buffers->keep(std::move(buffer));
    if (m_spool) m_spool->cancel();
    if (m_pinned) m_cache.unpin(m_entry.source);
}

std::function<void()> ProxyConnection::later(std::function<void(ProxyConnection *)> fn)
{
    QPointer<ProxyConnection> self(this);
    Post post = m_post;
    return [post, self, fn = std::move(fn)] {
        post([self, fn] {
            if (self) fn(self);
        });
    };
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
    if (m_entry.refused->load()) {
        qWarning("stream proxy: %s: not asked again: a reply of it was refused",
                 qPrintable(m_entry.source));
        return fail(502);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.toLower().startsWith("range:")) {
            m_hasRange = true;
            m_rangeSpec = line.mid(6).trimmed();
        }
    }
    if (!m_entry.useCache) m_cache = BlockCache({});
    if (m_cache.enabled()) {
        m_cache.pin(m_entry.source);
        m_pinned = true;
    }
    const std::optional<BlockCache::Info> info = m_cache.info(m_entry.source);
    qint64 from = 0, to = 0;
    bool partial = false;
    if (info && resolveRange(info->length, &from, &to, &partial)) {
        // Served from the cache alone when every block it needs is there; otherwise the first
        // block missing is fetched before the head, and its reply says whether the source's
        // stream still has the length the cache knows.
        for (qint64 index = from / B; index <= to / B; ++index) {
            if (!m_cache.has(m_entry.source, index, BlockCache::blockBytes(index, info->length))) {
                m_cachedLength = info->length;
                return learn(index);
            }
        }
        m_info = *info;
        return beginBody();
    }
    // The block where the range starts (its length not known yet, a range from the end starts
    // at the first block).
    static const QRegularExpression re(QStringLiteral(R"(^bytes=(\d+)-\d*$)"));
    const auto m = re.match(QString::fromLatin1(m_rangeSpec).remove(QLatin1Char(' ')));
    learn(m_hasRange && m.hasMatch() ? m.captured(1).toLongLong() / B : 0);
}

bool ProxyConnection::resolveRange(qint64 total, qint64 *from, qint64 *to, bool *partial) const
{
    *from = 0;
    *to = total - 1;
    *partial = false;
    static const QRegularExpression re(QStringLiteral(R"(^bytes=(\d*)-(\d*)$)"));
    const auto m = re.match(QString::fromLatin1(m_rangeSpec).remove(QLatin1Char(' ')));
    if (!m_hasRange || !m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return true;
    *partial = true;
    if (m.captured(1).isEmpty()) {
        *from = std::max<qint64>(0, total - m.captured(2).toLongLong());
    } else {
        *from = m.captured(1).toLongLong();
        if (!m.captured(2).isEmpty()) *to = std::min(*to, m.captured(2).toLongLong());
    }
    return *from < total && *from <= *to;
}

void ProxyConnection::learn(qint64 index)
{
    m_waiting = true;
    fetchBlock(index, true);
}

void ProxyConnection::onFetchHead(const std::shared_ptr<BlockArrival> &block, bool learning)
{
    // A source whose replies bring several blocks is asked one reply at a time: replies asked
    // at once before their heads told what they bring would bring the same blocks again.
    if (block->bringsOthers()) m_oneAtATime = true;
    m_entry.unreachable->store(false);
    if (learning) return onLearnedHead(block);
    pump();
}

bool ProxyConnection::coming(qint64 index) const
{
    return std::any_of(m_fetching.begin(), m_fetching.end(),
                       [index](const auto &block) { return block->brings(index); });
}

void ProxyConnection::onLearnedHead(const std::shared_ptr<BlockArrival> &block)
{
    if (m_done || m_headSent) return;
    m_waiting = false;
    const qint64 total = block->total();
    if (m_cachedLength > 0 && total != m_cachedLength) {
        // The source's stream is not the one cached: none of what is kept of it is of use.
        qWarning("stream proxy: the length of %s changed from %lld to %lld bytes; its cached "
                 "blocks are dropped",
                 qPrintable(m_entry.source), m_cachedLength, total);
        m_cache.drop(m_entry.source);
        m_cachedLength = 0;
        m_lengthChanged = true;
    }
    m_info.length = total;
    m_info.type = block->type;
    if (m_cachedLength == 0) m_cache.storeInfo(m_entry.source, m_info);
    beginBody();
}

void ProxyConnection::beginBody()
{
    qint64 from = 0, to = 0;
    bool partial = false;
    if (!m_lengthKnown) {
        // Neither the length nor any range can be told: the whole stream, up to its end.
        to = std::numeric_limits<qint64>::max() / 2;
    } else if (!resolveRange(m_info.length, &from, &to, &partial)) {
        return fail(416, "Content-Range: bytes */" + QByteArray::number(m_info.length) + "\r\n");
    }
    m_pos = from;
    m_end = to;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(partial ? 206 : 200) + ' ' + reason(partial ? 206 : 200) +
        "\r\nContent-Type: " +
        (m_info.type.isEmpty() ? QByteArray("application/octet-stream") : m_info.type) + "\r\n";
    if (m_lengthKnown)
        head +=
            "Content-Length: " + QByteArray::number(to - from + 1) + "\r\nAccept-Ranges: bytes\r\n";
    if (partial)
        head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) +
                '/' + QByteArray::number(m_info.length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    write(head);
    m_headSent = true;
    if (m_headOnly) return finish();
    pump();
}

void ProxyConnection::pump()
{
    if (!m_headSent || m_done || m_waiting || !m_socket) return;
    releaseSent();
    if (m_spool)
        pumpSpool();
    else
        pumpBlocks();
}

void ProxyConnection::pumpBlocks()
{
    for (;;) {
        // The play's last byte goes out only once every block it fetched is on disk: a replay
        // right after never misses one.
        const qint64 last = m_cache.enabled() && !m_fetching.empty() ? m_end - 1 : m_end;
        if (m_pos > last || m_socket->bytesToWrite() >= kHighWater) break;
        const qint64 index = m_pos / B;
        const qint64 offset = m_pos - index * B;
        // Blocks before the one being sent are no longer needed; their buffers serve again.
        for (auto it = m_ahead.begin(); it != m_ahead.end() && it->first < index;
             it = m_ahead.erase(it)) {
            if (!m_cache.enabled()) it->second->cancel();
            m_buffers->keep(it->second->bytes);
        }
        const auto held = m_ahead.find(index);
        if (held != m_ahead.end()) {
            // Sent as it arrives.
            BlockArrival &block = *held->second;
            const qint64 arrived = block.arrived.count();
            if (arrived <= offset) {
                if (block.arrived.waitBeyond(offset)) break;
                continue;
            }
            send(block.bytes, offset, std::min(arrived - offset, last - m_pos + 1));
            continue;
        }
        QByteArray buffer = m_buffers->take();
        if (!m_cache.readBlock(m_entry.source, index, BlockCache::blockBytes(index, m_info.length),
                               &buffer)) {
            m_buffers->keep(std::move(buffer));
            // A reply on its way that brings the block writes it to the cache; it is read from
            // there once it is (a wake-up comes then, and when that reply ends).
            if (coming(index)) break;
            fetchBlock(index);
            continue;
        }
        send(buffer, offset, std::min(buffer.size() - offset, last - m_pos + 1));
        m_buffers->keep(std::move(buffer));
    }
    if (m_done) return;
    if (m_pos > m_end) return finish();
    // Keep the next blocks coming while this one waits or drains: up to kFetchAhead on their
    // way (one, for a source whose replies bring several), and never more than kMaxHeld blocks
    // held nor that many not yet on disk.
    const qint64 last = std::min(m_end / B, m_pos / B + kMaxHeld - 1);
    for (qint64 index = m_pos / B + 1; index <= last; ++index) {
        const auto onItsWay = std::count_if(m_ahead.begin(), m_ahead.end(), [](const auto &held) {
            return !held.second->complete();
        });
        if (onItsWay >= (m_oneAtATime ? 1 : kFetchAhead) || int(m_ahead.size()) >= kMaxHeld ||
            int(m_fetching.size()) >= kMaxHeld)
            break;
        if (m_ahead.count(index) || coming(index)) continue;
        if (m_cache.has(m_entry.source, index, BlockCache::blockBytes(index, m_info.length)))
            break; // cached: read when its turn comes
        fetchBlock(index);
    }
}

void ProxyConnection::pumpSpool()
{
    while (m_pos <= m_end && m_socket->bytesToWrite() < kHighWater) {
        const qint64 arrived = m_spool->arrived.count();
        if (arrived <= m_pos) {
            if (m_spoolEnded) {
                // Only a stream of unknown length ends before its end is reached.
                m_end = arrived - 1;
                break;
            }
            // What an earlier play kept goes out while the stream comes on to it.
            if (sendCached()) continue;
            if (m_spool->arrived.waitBeyond(m_pos)) return;
            continue;
        }
        QByteArray buffer = m_buffers->take();
        const qint64 n = std::min({arrived - m_pos, m_end - m_pos + 1, B});
        if (!m_spool->read(m_pos, n, &buffer)) return failPlay("its stream could not be spooled");
        send(buffer, 0, n);
        m_buffers->keep(std::move(buffer));
    }
    if (m_pos > m_end) finish();
}

bool ProxyConnection::sendCached()
{
    if (!m_lengthKnown) return false;
    const qint64 index = m_pos / B;
    QByteArray buffer = m_buffers->take();
    const bool cached = m_cache.readBlock(m_entry.source, index,
                                          BlockCache::blockBytes(index, m_info.length), &buffer);
    if (cached)
        send(buffer, m_pos - index * B,
             std::min(buffer.size() - (m_pos - index * B), m_end - m_pos + 1));
    m_buffers->keep(std::move(buffer));
    return cached;
}

void ProxyConnection::fetchBlock(qint64 index, bool learning)
{
    const qint64 length = learning ? 0 : m_info.length;
    auto block = std::make_shared<BlockArrival>(index, length, m_buffers->take());
    block->wake = later([](ProxyConnection *c) { c->pump(); });
    if (m_cache.enabled())
        block->keepOthers(m_cache, m_entry.source, learning ? m_cachedLength : m_info.length,
                          later([](ProxyConnection *c) { c->pump(); }));
    m_ahead[index] = block;
    m_fetching.push_back(block);
    const qint64 from = index * B;
    const qint64 bytes = learning ? B : BlockCache::blockBytes(index, length);
    net::Request r;
    r.url = m_entry.source;
    r.headers = m_entry.headers;
    r.partition = m_entry.partition;
    r.headers.set(QStringLiteral("Range"),
                  QStringLiteral("bytes=%1-%2").arg(from).arg(from + bytes - 1));
    r.deadline = net::kMaxDeadline;
    // A reply is taken up to its block's end, or the end of the blocks read on after it, and
    // no further (takeBody); one that holds more than the block may start as early as the
    // stream's start. The client's own bound stands a receive buffer beyond, so that the piece
    // that runs past the end reaches takeBody and the play fails for what it is.
    r.maxBodyBytes = from + bytes + BlockArrival::kReadOn * B + kReceiveSlack;
    const std::function<void()> headIn =
        later([block, learning](ProxyConnection *c) { c->onFetchHead(block, learning); });
    r.onHead = [block, headIn](int status, const net::Headers &headers) {
        if (!block->takeHead(status, headers)) return false;
        headIn();
        return true;
    };
    r.onBody = [block](const char *data, qsizetype n) { return block->takeBody(data, n); };
    // The client's thread fills the block, this thread sends it as it arrives, and the pool
    // thread the reply ends on writes it to the cache; until that is done the block is
    // unsettled, and a slow disk holds back the fetching (kMaxHeld) instead of piling blocks
    // up in memory. A block learnt against a cached length that no longer holds is not kept.
    QPointer<ProxyConnection> self(this);
    m_client.send(r, [cache = m_cache, source = m_entry.source, block, verify = m_cachedLength,
                      post = m_post, self](const net::Response &response) {
        if (block->received(response) && (verify == 0 || block->total() == verify))
            cache.storeBlock(source, block->index, block->block());
        post([self, block, response] {
            if (!self) return;
            std::erase(self->m_fetching, block);
            self->onBlockDone(block, response);
        });
    });
}

void ProxyConnection::onBlockDone(const std::shared_ptr<BlockArrival> &block,
                                  const net::Response &r)
{
    if (m_done) return;
    if (block->received(r)) {
        // A block learnt of a stream that changed at its source is the new stream's, kept once
        // the old stream's blocks are gone (on this thread, after they were dropped).
        if (block->length == 0 && m_lengthChanged)
            m_cache.storeBlock(m_entry.source, block->index, block->block());
        return pump();
    }
    // A reply that ran on past the range it named fails the track even when its block was
    // whole and has gone out: the source cannot be trusted with the rest.
    if (block->overran()) return refuse("a block's reply ran past the block");
    // A block no longer wanted (passed, or given up for the whole stream) fails nothing.
    const auto held = m_ahead.find(block->index);
    if (held == m_ahead.end() || held->second != block) return pump();
    const bool learning = block->length == 0;
    // The source answers a block with the stream from far before it: its stream is taken
    // whole, once, rather than read up to each block again.
    if (block->startsEarly()) return streamWhole();
    if (r.hasSuccessStatus() && r.status != 206) {
        // The source sends its whole stream whatever range is asked for.
        bool ok = false;
        const qint64 announced = r.headers.value(QStringLiteral("Content-Length")).toLongLong(&ok);
        if (learning || !ok || announced == m_info.length) return streamWhole();
        return refuse("a block was answered with another stream");
    }
    qint64 start = 0, end = 0, total = 0;
    const bool ranged =
        r.status == 206 &&
        parseContentRange(r.headers.value(QStringLiteral("Content-Range")), &start, &end, &total);
    if (learning && r.status == 416 && !m_headSent) {
        const QString range = r.headers.value(QStringLiteral("Content-Range"));
        return fail(416,
                    range.isEmpty() ? QByteArray() : "Content-Range: " + range.toLatin1() + "\r\n");
    }
    if (!learning && ranged && total != block->length) {
        m_cache.drop(m_entry.source);
        return failPlay("its length changed at the source; the cached blocks are dropped");
    }
    if (block->complete()) return refuse("a block's reply ran past the block");
    if (!block->refusal().isEmpty()) return refuse(block->refusal());
    // A reply without a body, or one that ended before its block did.
    if (r.ok())
        return refuse(r.status == 206
                          ? QByteArray("a block's reply is not that block")
                          : "its block was answered with status " + QByteArray::number(r.status));
    // No reply, or one that broke off: the player may ask again.
    if (r.unreachable) m_entry.unreachable->store(true);
    failPlay(m_headSent ? "a block's reply broke off"
                        : "its block could not be fetched: " + r.error.toUtf8());
}

void ProxyConnection::streamWhole()
{
    for (auto &[index, block] : m_ahead) {
        block->cancel();
        m_buffers->keep(block->bytes);
    }
    m_ahead.clear();
    m_spool = std::make_shared<StreamSpool>(m_spoolFolder, m_headSent ? m_info.length : 0);
    if (!m_spool->isOpen()) return failPlay("no spool file could be made for its stream");
    if (m_cache.enabled())
        m_spool->keepBlocks(m_cache, m_entry.source, m_headSent ? m_info.length : m_cachedLength);
    m_spool->wake = later([](ProxyConnection *c) { c->pump(); });
    m_waiting = !m_headSent;
    net::Request r;
    r.url = m_entry.source;
    r.headers = m_entry.headers;
    r.partition = m_entry.partition;
    r.deadline = net::kMaxDeadline;
    const std::shared_ptr<StreamSpool> spool = m_spool;
    const std::function<void()> headIn =
        m_headSent ? std::function<void()>() : later([](ProxyConnection *c) { c->onWholeHead(); });
    r.onHead = [spool, headIn](int status, const net::Headers &headers) {
        if (!spool->takeHead(status, headers)) return false;
        if (headIn) headIn();
        return true;
    };
    r.onBody = [spool](const char *data, qsizetype n) { return spool->takeBody(data, n); };
    QPointer<ProxyConnection> self(this);
    m_client.send(r, [post = m_post, self](const net::Response &response) {
        post([self, response] {
            if (self) self->onWholeDone(response);
        });
    });
}

void ProxyConnection::onWholeHead()
{
    m_entry.unreachable->store(false);
    if (m_done || m_headSent) return;
    m_waiting = false;
    const qint64 length = m_spool->headLength();
    m_lengthKnown = length > 0;
    if (m_cachedLength > 0 && length != m_cachedLength) m_cache.drop(m_entry.source);
    m_info.length = length;
    m_info.type = m_spool->type;
    if (m_spool->keepsBlocks() && m_cachedLength == 0) m_cache.storeInfo(m_entry.source, m_info);
    beginBody();
}

void ProxyConnection::onWholeDone(const net::Response &r)
{
    if (m_done) return;
    if (!m_spool->refusal().isEmpty()) return refuse(m_spool->refusal());
    if (r.unreachable) m_entry.unreachable->store(true);
    if (!m_headSent)
        return failPlay(r.ok() ? "its stream was answered with status " +
                                     QByteArray::number(r.status) + " and nothing more"
                               : "its stream could not be fetched: " + r.error.toUtf8());
    if (!r.ok()) return failPlay("its stream broke off");
    m_spoolEnded = true;
    pump();
}

void ProxyConnection::send(const QByteArray &buffer, qint64 offset, qint64 n)
{
    if (n <= 0) return fail(502);
    // A whole buffer goes to the socket as it is: the socket keeps the shared bytes as one
    // piece of its buffer and hands them to the kernel in large writes. A part of one goes
    // without a copy too, and the buffer is kept until the socket has sent it.
    if (offset == 0 && n == buffer.size()) {
        write(buffer);
    } else {
        write(QByteArray::fromRawData(buffer.constData() + offset, n));
        m_onSocket.emplace_back(m_queued, buffer);
    }
    m_pos += n;
}

void ProxyConnection::write(const QByteArray &bytes)
{
    m_socket->write(bytes);
    m_queued += bytes.size();
}

void ProxyConnection::releaseSent()
{
    const qint64 sent = m_queued - m_socket->bytesToWrite();
    while (!m_onSocket.empty() && m_onSocket.front().first <= sent) {
        m_buffers->keep(std::move(m_onSocket.front().second));
        m_onSocket.pop_front();
    }
}

void ProxyConnection::fail(int status, const QByteArray &extraHeaders)
{
    m_done = true;
    if (!m_socket) return;
    if (m_headSent) {
        // The player already has a head promising more. With a length promised, what is queued
        // still goes out and the connection closes short of it; without one, only a reset
        // tells the player the stream did not end.
        if (m_lengthKnown)
            m_socket->disconnectFromHost();
        else
            m_socket->abort();
        return;
    }
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n" +
                    extraHeaders + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    m_socket->disconnectFromHost();
}

void ProxyConnection::failPlay(const QByteArray &why)
{
    qWarning("stream proxy: %s: %s", qPrintable(m_entry.source), why.constData());
    fail(502);
}

void ProxyConnection::refuse(const QByteArray &why)
{
    m_entry.refused->store(true);
    failPlay(why);
}

void ProxyConnection::finish()
{
    m_done = true;
    m_socket->disconnectFromHost();
}

} // namespace av
