/*
 * Keeps streams on disk as numbered block files beside an "info" file. Every write passes through
 * store(), which asks the budget for room, writes the file whole and hands the room back if that
 * fails. Readers trust a block only when its size is exactly the one they expect. Without a root
 * folder, lookups find nothing and writes do nothing.
 */
#include "platform/av/block_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace av {
namespace {

// A temporary file renamed over the target: a reader sees the old file or the whole new one.
// Not synced to disk: a cache may lose a block in a crash (a short block is never served, and
// it is fetched again), but a sync per block made every block cost a disk flush. Blocks are
// written from several threads, so each write has a temporary name of its own.
bool writeWhole(const QString &path, QByteArrayView bytes)
{
    static std::atomic<quint64> serial = 0;
    // Block 5 is first written as, say, "5.part7". That is neither "info" nor a number, so the
    // budget's scan recognises a leftover and deletes it.
    const QString part = path + QStringLiteral(".part") + QString::number(++serial);
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = f.write(bytes.data(), bytes.size()) == bytes.size();
    // Closed before the rename, so that buffered bytes are in the file when it takes its final
    // name.
    f.close();
    std::error_code error;
    if (written) std::filesystem::rename(part.toStdString(), path.toStdString(), error);
    if (!written || error) {
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

QString BlockCache::folderName(const QString &source)
{
    // The budget's scan accepts only folder names of 40 lowercase hexadecimal digits, so another
    // hash or notation would hide these folders from it.
    return QString::fromLatin1(
        QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString BlockCache::folder(const QString &source) const
{
    return m_root + QLatin1Char('/') + folderName(source);
}

qint64 BlockCache::blockBytes(qint64 index, qint64 length)
{
    // With 1 MiB blocks, a stream of 2621440 bytes has two full blocks and a block 2 of 524288;
    // from block 3 on the difference is negative and the result is 0.
    return std::clamp(length - index * kBlockBytes, qint64(0), kBlockBytes);
}

std::optional<BlockCache::Info> BlockCache::info(const QString &source) const
{
    if (!enabled()) return std::nullopt;
    QFile f(folder(source) + QStringLiteral("/info"));
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4096) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // A missing or non-numeric length becomes -1 and is refused below together with 0, so callers
    // get a positive length or nothing.
    const qint64 length = o.value(QStringLiteral("length")).toInteger(-1);
    if (length <= 0) return std::nullopt;
    return Info{length, o.value(QStringLiteral("type")).toString().toLatin1()};
}

void BlockCache::store(const QString &source, const QString &name, QByteArrayView bytes) const
{
    if (!enabled()) return;
    const QString stream = folderName(source);
    if (m_budget && !m_budget->admit(stream, name, bytes.size())) return;
    // The folder is made after admit(), which may have deleted this very folder while dropping its
    // last block.
    if (!QDir().mkpath(folder(source)) ||
        !writeWhole(folder(source) + QLatin1Char('/') + name, bytes)) {
        // Without this the budget would go on counting bytes that were not written.
        if (m_budget) m_budget->withdraw(stream, name);
    }
}

void BlockCache::storeInfo(const QString &source, const Info &info) const
{
    QJsonObject o;
    o.insert(QStringLiteral("length"), info.length);
    o.insert(QStringLiteral("type"), QString::fromLatin1(info.type));
    store(source, QStringLiteral("info"), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool BlockCache::readBlock(const QString &source, qint64 index, qint64 expected,
                           QByteArray *into) const
{
    if (!enabled()) return false;
    QFile f(folder(source) + QLatin1Char('/') + QString::number(index));
    // The size is checked before *into is touched. Unbuffered, because the block is read in one
    // piece straight into the caller's array.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || f.size() != expected) return false;
    into->resize(expected);
    return f.read(into->data(), expected) == expected;
}

bool BlockCache::has(const QString &source, qint64 index, qint64 expected) const
{
    if (!enabled()) return false;
    const QFileInfo file(folder(source) + QLatin1Char('/') + QString::number(index));
    return file.isFile() && file.size() == expected;
}

void BlockCache::storeBlock(const QString &source, qint64 index, QByteArrayView bytes) const
{
    store(source, QString::number(index), bytes);
}

void BlockCache::drop(const QString &source) const
{
    if (!enabled()) return;
    QDir(folder(source)).removeRecursively();
    // The files are gone by now; this only takes them out of the budget's count.
    if (m_budget) m_budget->forget(folderName(source));
}

void BlockCache::pin(const QString &source) const
{
    if (enabled() && m_budget) m_budget->pin(folderName(source));
}

void BlockCache::unpin(const QString &source) const
{
    if (enabled() && m_budget) m_budget->unpin(folderName(source));
}

} // namespace av
