#pragma once
// The disk cache of streamed media: one folder per source address (named by its SHA-1), a
// small "info" file with the length and type of the whole stream, and the stream's bytes in
// fixed-size blocks, one file each. Every file is written whole and atomically, so a block
// is either complete on disk or absent: a transfer that breaks off leaves nothing half-written.
// With a budget, every file is counted against the folder's size bound before it is written.

#include "platform/av/cache_budget.h"

#include <QByteArray>
#include <QString>

#include <memory>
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

    // root: the cache folder; empty: nothing is read or kept. budget: the folder's size bound
    // (none: no bound).
    explicit BlockCache(QString root, std::shared_ptr<CacheBudget> budget = {})
        : m_root(std::move(root)), m_budget(std::move(budget))
    {
    }

    bool enabled() const { return !m_root.isEmpty(); }
    std::optional<Info> info(const QString &source) const;
    void storeInfo(const QString &source, const Info &info) const;
    // Reads the block into *into (its room used again when large enough) when it is on disk
    // with exactly `expected` bytes; false otherwise.
    bool readBlock(const QString &source, qint64 index, qint64 expected, QByteArray *into) const;
    // Not written when the budget has no room for it.
    void storeBlock(const QString &source, qint64 index, QByteArrayView bytes) const;
    // Whether the block is on disk with exactly `expected` bytes, without reading it.
    bool has(const QString &source, qint64 index, qint64 expected) const;

    // Deletes everything kept of the stream (it changed at its source).
    void drop(const QString &source) const;
    // While a stream plays, the budget deletes none of its blocks.
    void pin(const QString &source) const;
    void unpin(const QString &source) const;

    // Bytes in block `index` of a stream of `length` bytes.
    static qint64 blockBytes(qint64 index, qint64 length);

private:
    static QString folderName(const QString &source);
    QString folder(const QString &source) const;
    void store(const QString &source, const QString &name, QByteArrayView bytes) const;

    QString m_root;
    std::shared_ptr<CacheBudget> m_budget;
};

} // namespace av
