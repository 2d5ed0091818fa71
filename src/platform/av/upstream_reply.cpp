#include "platform/av/upstream_reply.h"

#include "platform/av/block_cache.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace av {
namespace {

constexpr qint64 B = BlockCache::kBlockBytes;

QByteArray blockSized(QByteArray buffer)
{
    buffer.resize(B);
    return buffer;
}

QString spoolTemplate(const QString &folder)
{
    QDir().mkpath(folder);
    return folder + QStringLiteral("/spool-XXXXXX");
}

} // namespace

bool parseContentRange(const QString &value, qint64 *start, qint64 *end, qint64 *total)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const auto m = re.match(value);
    if (!m.hasMatch()) return false;
    *start = m.captured(1).toLongLong();
    *end = m.captured(2).toLongLong();
    *total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong();
    return true;
}

void Arrived::add(qint64 n, const std::function<void()> &wake)
{
    m_count.fetch_add(n);
    if (m_waiting.exchange(false)) wake();
}

bool Arrived::waitBeyond(qint64 have)
{
    m_waiting = true;
    if (m_count.load() <= have) return true;
    m_waiting = false;
    return false;
}

BlockArrival::BlockArrival(qint64 index, qint64 length, QByteArray buffer)
    : index(index), length(length), bytes(blockSized(std::move(buffer))),
      m_data(const_cast<char *>(bytes.constData()))
{
}

bool BlockArrival::takeHead(int status, const net::Headers &headers)
{
    qint64 start = 0, end = 0, total = 0;
    if (status != 206 ||
        !parseContentRange(headers.value(QStringLiteral("Content-Range")), &start, &end, &total) ||
        start != index * B || total <= 0 || (length > 0 && total != length))
        return false;
    // Some servers name the end asked for where it lies past the stream's end.
    end = std::min(end, total - 1);
    if (end != start + BlockCache::blockBytes(index, total) - 1) return false;
    type = headers.value(QStringLiteral("Content-Type")).toLatin1();
    m_total = total;
    m_expected = end - start + 1;
    return true;
}

bool BlockArrival::takeBody(const char *data, qsizetype n)
{
    const qint64 have = arrived.count();
    if (m_cancelled) return false;
    if (have + n > m_expected) {
        m_overran = true;
        return false;
    }
    std::memcpy(m_data + have, data, size_t(n));
    arrived.add(n, wake);
    return true;
}

StreamSpool::StreamSpool(const QString &folder, qint64 length)
    : m_dir(spoolTemplate(folder)), m_length(length)
{
    if (!m_dir.isValid()) return;
    m_writer.setFileName(m_dir.filePath(QStringLiteral("stream")));
    m_reader.setFileName(m_writer.fileName());
    if (!m_writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !m_reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_writer.close();
}

bool StreamSpool::takeHead(int status, const net::Headers &headers)
{
    if (status < 200 || status >= 300 || status == 206) return false;
    bool ok = false;
    const qint64 announced = headers.value(QStringLiteral("Content-Length")).toLongLong(&ok);
    if (ok && announced >= 0) {
        if (m_length > 0 && announced != m_length) return false;
        m_headLength = announced;
    }
    type = headers.value(QStringLiteral("Content-Type")).toLatin1();
    return true;
}

bool StreamSpool::takeBody(const char *data, qsizetype n)
{
    const qint64 have = arrived.count();
    if (m_cancelled || (m_length > 0 && have + n > m_length)) return false;
    if (m_writer.write(data, n) != n) return false;
    arrived.add(n, wake);
    return true;
}

bool StreamSpool::read(qint64 offset, qint64 n, QByteArray *into)
{
    into->resize(n);
    return m_reader.seek(offset) && m_reader.read(into->data(), n) == n;
}

} // namespace av
