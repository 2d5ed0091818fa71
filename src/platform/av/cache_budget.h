#pragma once
// The size bound of a block cache folder: every file the cache writes is counted before it is
// written, and room is made by deleting the oldest blocks (in the order they were written)
// of streams no connection is playing. When no room can be made, the file is not written: the
// folder never holds more than the bound. A stream whose last block goes loses its folder.
//
// The folder is looked at once, when the first file is counted; afterwards the count follows
// what this budget lets in and deletes. Safe from any thread.

#include <QString>

#include <list>
#include <map>
#include <mutex>

namespace av {

class CacheBudget
{
public:
    CacheBudget(QString root, qint64 limitBytes);

    void setLimit(qint64 bytes);
    qint64 limit() const;

    // Counts a file of `bytes` in the stream folder `folder` (a name under the root) under
    // `name`, replacing what was counted under that name, after deleting old blocks as needed;
    // false when the file would not fit (nothing is counted then).
    bool admit(const QString &folder, const QString &name, qint64 bytes);
    // The file admitted under that name was not written after all.
    void withdraw(const QString &folder, const QString &name);
    // The stream's folder is gone as a whole.
    void forget(const QString &folder);

    // A stream being played: none of its blocks are deleted until every pin is let go.
    void pin(const QString &folder);
    void unpin(const QString &folder);

private:
    struct File
    {
        QString folder;
        QString name;
        qint64 bytes = 0;
    };
    using Files = std::list<File>;

    void scanOnce();
    void remove(Files::iterator file);
    void forgetInfo(const QString &folder);
    bool dropOldest();

    const QString m_root;
    mutable std::mutex m_mutex;
    qint64 m_limit;
    qint64 m_total = 0;
    bool m_scanned = false;
    // Blocks, oldest first, and each stream's "info" file (deleted with its last block).
    Files m_blocks;
    std::map<QString, Files::iterator> m_blockAt;
    std::map<QString, qint64> m_infoBytes;
    std::map<QString, int> m_blockCount;
    std::map<QString, int> m_pins;
};

} // namespace av
