#pragma once
// The disk cache of streamed media: one folder per source address (named by its SHA-1), a
// small "info" file with the length and type of the whole stream, and the stream's bytes in
// fixed-size blocks, one file each. Every file is written whole and atomically, so a block
// is either complete on disk or absent: a transfer that breaks off leaves nothing half-written.

#include <QByteArray>
#include <QString>

#include <optional>

namespace av {

class BlockCache
{
public:
    static constexpr qint64 kBlockBytes = qint64(1) << 20;

    struct Info
    {
        qint64 length = 0;
        QByteArray type;
    };

    // root: the cache folder; empty: nothing is read or kept.
    explicit BlockCache(QString root) : m_root(std::move(root)) {}

    bool enabled() const { return !m_root.isEmpty(); }
    std::optional<Info> info(const QString &source) const;
    void storeInfo(const QString &source, const Info &info) const;
    // Reads the block into *into (its room used again when large enough) when it is on disk
    // with exactly `expected` bytes; false otherwise.
    bool readBlock(const QString &source, qint64 index, qint64 expected, QByteArray *into) const;
    void storeBlock(const QString &source, qint64 index, const QByteArray &bytes) const;
    // Whether the block is on disk with exactly `expected` bytes, without reading it.
    bool has(const QString &source, qint64 index, qint64 expected) const;

    // Bytes in block `index` of a stream of `length` bytes.
    static qint64 blockBytes(qint64 index, qint64 length);

private:
    QString folder(const QString &source) const;

    QString m_root;
};

} // namespace av
