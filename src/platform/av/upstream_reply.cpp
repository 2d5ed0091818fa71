/*
 * Receives HTTP replies piece by piece and makes their bytes readable on another thread while more
 * arrive. A reply passes takeHead() first, which settles the lengths its body is measured against,
 * then takeBody() for its pieces; a false from either means that no more of it is wanted. Bytes
 * are put in place before Arrived counts them, so a reader that goes by the count finds them
 * there. Whole blocks passing through can also go to the cache by way of BlockKeeper.
 */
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

// The gathered size doubles as the offset expected next, so a piece that follows a gap is dropped
// until a block starts anew at offset 0. take() has already cut the piece to the block's end, so
// the size cannot be passed.
void BlockKeeper::gather(qint64 index, qint64 offset, const char *data, qsizetype n, qint64 size)
{
    if (offset == 0) {
        m_block.reserve(B);
        m_block.resize(0);
    }
    // A block whose first bytes were not seen is not gathered.
    if (m_block.size() != offset) return;
    m_block.append(data, n);
    if (m_block.size() < size) return;
    if (!m_cache.has(m_source, index, size)) m_cache.storeBlock(m_source, index, m_block);
    m_block.resize(0);
    // Also runs when the cache held the block already.
    if (m_stored) m_stored();
}

void Arrived::add(qint64 n, const std::function<void()> &wake)
{
    m_count.fetch_add(n);
    if (m_waiting.exchange(false)) wake();
}

// The flag is raised before the count is read, while add() raises the count before it reads the
// flag. Whichever thread comes second sees the other's write, so bytes that land in between cannot
// leave the waiter asleep.
bool Arrived::waitBeyond(qint64 have)
{
    m_waiting = true;
    if (m_count.load() <= have) return true;
    m_waiting = false;
    return false;
}

// blockSized() fixes the size and detaches a shared buffer; m_data, declared after bytes, is then
// taken from the final memory. Reallocating bytes later would leave it dangling.
BlockArrival::BlockArrival(qint64 index, qint64 length, QByteArray buffer)
    : index(index), length(length), bytes(blockSized(std::move(buffer))),
      m_data(const_cast<char *>(bytes.constData()))
{
}

bool BlockArrival::takeHead(int status, const net::Headers &headers)
{
    if (status != 206) {
        m_refusal = "its block was answered with status " + QByteArray::number(status);
        return false;
    }
    const QString range = headers.value(QStringLiteral("Content-Range"));
    const qint64 first = index * B;
    qint64 start = 0, end = 0, total = 0;
    bool holds = parseContentRange(range, &start, &end, &total) && total > 0 &&
                 (length == 0 || total == length) && first < total;
    if (holds) {
        // Some servers name the end asked for where it lies past the stream's end.
        end = std::min(end, total - 1);
        // With blocks of 100 bytes, block 2 of a 250-byte stream needs a start of at most 200 and
        // an end of at least 249.
        holds = start <= first && end >= first + BlockCache::blockBytes(index, total) - 1;
    }
    if (!holds) {
        m_refusal =
            "a block's reply is not that block (Content-Range: " + range.left(100).toLatin1() + ')';
        return false;
    }
    // A reply from the stream's start, or from far before the block, is that of a source
    // that answers every range so.
    if (start < first - B && (start == 0 || first - start > kMaxEarly)) {
        // Block 1 answered from byte 0 is still taken, as 0 is not below first - B; block 2 is
        // not. The refusal text stays empty here, and startsEarly() tells the reason.
        m_startsEarly = true;
        return false;
    }
    type = headers.value(QStringLiteral("Content-Type")).toLatin1();
    m_start = start;
    m_replyBytes = end - start + 1;
    m_total = total;
    m_expected = BlockCache::blockBytes(index, total);
    m_wantedEnd = first + m_expected;
    if (m_keeper.enabled() && (m_verify == 0 || total == m_verify)) {
        // The blocks whole in the reply (the stream's last one is shorter). One that runs on to
        // the stream's end past the blocks read on for is cut after its block: its source may
        // answer every range so.
        const qint64 from = (start + B - 1) / B;
        // In blocks of 100 bytes, a reply of 250-620 gives from 3 and last 5, leaving out blocks 2
        // and 6, which it brings in part. If 620 is the stream's last byte, block 6 is whole and
        // last is 6.
        const qint64 last = end == total - 1 ? (total - 1) / B : (end + 1) / B - 1;
        const qint64 to =
            end == total - 1 && last > index + kReadOn ? index : std::min(last, index + kReadOn);
        if (from < index || to > index) {
            m_othersFrom = from;
            m_othersTo = to;
            m_wantedEnd = std::max(m_wantedEnd, to * B + BlockCache::blockBytes(to, total));
        }
    }
    return true;
}

void BlockArrival::keepOthers(BlockCache cache, QString source, qint64 verify,
                              std::function<void()> stored)
{
    m_keeper = BlockKeeper(std::move(cache), std::move(source), std::move(stored));
    m_verify = verify;
}

bool BlockArrival::takeBody(const char *data, qsizetype n)
{
    if (m_cancelled) return false;
    if (m_received + n > m_replyBytes) {
        m_overran = true;
        return false;
    }
    const qint64 pos = m_start + m_received;
    m_received += n;
    // The piece's part in this block, and the other blocks it brings for the cache.
    const qint64 first = index * B;
    const qint64 from = std::max(pos, first);
    const qint64 to = std::min(pos + n, first + m_expected.load());
    // In blocks of 100 bytes, block 2 with a piece covering 150 to 249 gets from 200 and to 250:
    // 50 bytes go to the buffer's start, taken from 50 into the piece.
    if (from < to) {
        std::memcpy(m_data + (from - first), data + (from - pos), size_t(to - from));
        arrived.add(to - from, wake);
    }
    if (bringsOthers())
        m_keeper.take(pos, data, n, m_total.load(), [this](qint64 other) { return brings(other); });
    // Ending here must not look like a failure: received() accepts a broken transfer when
    // trimmed() or m_readingOn is set, the latter for a break while other blocks still come in.
    if (arrived.count() == m_expected && m_received < m_replyBytes) {
        // The rest of a longer reply is not needed.
        if (pos + n >= m_wantedEnd) {
            m_trimmed = true;
            return false;
        }
        m_readingOn = true;
    }
    return true;
}

StreamSpool::StreamSpool(const QString &folder, qint64 length)
    : m_dir(spoolTemplate(folder)), m_length(length)
{
    if (!m_dir.isValid()) return;
    m_writer.setFileName(m_dir.filePath(QStringLiteral("stream")));
    m_reader.setFileName(m_writer.fileName());
    // Unbuffered, so written bytes are in the file before they are counted and the reader finds
    // them. Closing the writer when the reader failed lets isOpen() speak for both.
    if (!m_writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !m_reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_writer.close();
}

void StreamSpool::keepBlocks(BlockCache cache, QString source, qint64 length)
{
    m_keeper = BlockKeeper(std::move(cache), std::move(source));
    m_keepLength = length;
}

bool StreamSpool::takeHead(int status, const net::Headers &headers)
{
    if (status < 200 || status >= 300) {
        m_refusal = "its stream was answered with status " + QByteArray::number(status);
        return false;
    }
    bool ok = false;
    qint64 announced = headers.value(QStringLiteral("Content-Length")).toLongLong(&ok);
    if (status == 206) {
        // Only the whole stream, from its first byte, stands for it.
        const QString range = headers.value(QStringLiteral("Content-Range"));
        qint64 start = 0, end = 0, total = 0;
        if (!parseContentRange(range, &start, &end, &total) || start != 0 || total <= 0 ||
            end < total - 1) {
            m_refusal = "its stream was answered with a part of it (Content-Range: " +
                        range.left(100).toLatin1() + ')';
            return false;
        }
        ok = true;
        announced = total;
    }
    // A head without a length is accepted; m_headLength then stays -1 and nothing is kept for the
    // cache.
    if (ok && announced >= 0) {
        if (m_length > 0 && announced != m_length) {
            m_refusal = "its stream came with " + QByteArray::number(announced) + " bytes, not " +
                        QByteArray::number(m_length);
            return false;
        }
        m_headLength = announced;
    }
    type = headers.value(QStringLiteral("Content-Type")).toLatin1();
    const qint64 length = m_headLength.load();
    if (m_keeper.enabled() && length > 0 && (m_keepLength == 0 || length == m_keepLength))
        m_keeping = true;
    return true;
}

bool StreamSpool::takeBody(const char *data, qsizetype n)
{
    const qint64 have = arrived.count();
    if (m_cancelled || (m_length > 0 && have + n > m_length)) return false;
    // A short write, as on a full disk, ends the transfer before the bytes are counted.
    if (m_writer.write(data, n) != n) return false;
    // Each block once whole, on disk before its last bytes go out: a replay right after finds
    // it.
    if (m_keeping) m_keeper.take(have, data, n, m_headLength.load(), [](qint64) { return true; });
    arrived.add(n, wake);
    return true;
}

bool StreamSpool::read(qint64 offset, qint64 n, QByteArray *into)
{
    into->resize(n);
    // False leaves *into resized but without usable bytes.
    return m_reader.seek(offset) && m_reader.read(into->data(), n) == n;
}

} // namespace av
