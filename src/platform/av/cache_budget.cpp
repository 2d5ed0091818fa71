/*
 * Keeps the media cache within a byte limit by deleting the blocks written longest ago. The record
 * of what is on disk lives in memory: m_blocks holds the blocks from oldest to newest, m_blockAt
 * finds one by key, and m_total sums blocks and info files. It is filled by one scan at the first
 * admit() and must change together with the files from then on. The public methods take m_mutex;
 * the private helpers expect it to be held already. Pinned folders are passed over when room is
 * made.
 */
#include "platform/av/cache_budget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>
#include <vector>

namespace av {
namespace {

const QString kInfo = QStringLiteral("info");

// The key is also the file's path below the root, and dropOldest() uses it as such.
QString keyOf(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// A stream folder is named by the 40 hexadecimal digits of its address's SHA-1.
bool isStreamFolder(const QString &name)
{
    return name.size() == 40 && std::all_of(name.begin(), name.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

bool isBlockName(const QString &name)
{
    bool ok = false;
    name.toLongLong(&ok);
    return ok;
}

} // namespace

CacheBudget::CacheBudget(QString root, qint64 limitBytes)
    : m_root(std::move(root)), m_limit(limitBytes)
{
}

void CacheBudget::setLimit(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    // Lowering the limit deletes nothing by itself; the next admit() drops blocks until the total
    // fits.
    m_limit = bytes;
}

qint64 CacheBudget::limit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

void CacheBudget::scanOnce()
{
    if (m_scanned) return;
    m_scanned = true;
    struct Found
    {
        QDateTime written;
        File file;
    };
    std::vector<Found> found;
    const QDir root(m_root);
    for (const QFileInfo &dir : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isStreamFolder(dir.fileName())) continue;
        const QString folder = dir.fileName();
        int blocks = 0;
        qint64 info = -1;
        for (const QFileInfo &f : QDir(dir.filePath()).entryInfoList(QDir::Files)) {
            if (f.fileName() == kInfo) {
                info = f.size();
            } else if (isBlockName(f.fileName())) {
                found.push_back({f.lastModified(), File{folder, f.fileName(), f.size()}});
                ++blocks;
            } else {
                // A write cut short by the end of an earlier run.
                QFile::remove(f.filePath());
            }
        }
        if (blocks == 0) {
            // A stream with no block left is of no use.
            QDir(dir.filePath()).removeRecursively();
            continue;
        }
        if (info >= 0) {
            m_infoBytes[folder] = info;
            m_total += info;
        }
        m_blockCount[folder] = blocks;
    }
    // The files' times restore the writing order of earlier runs; new blocks are then appended,
    // which keeps the list sorted by age.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found &a, const Found &b) { return a.written < b.written; });
    for (Found &f : found) {
        m_total += f.file.bytes;
        const QString key = keyOf(f.file.folder, f.file.name);
        // The map keeps iterators into m_blocks, so that container must leave them valid when
        // other elements are added or erased, as a linked list does.
        m_blockAt[key] = m_blocks.insert(m_blocks.end(), std::move(f.file));
    }
}

void CacheBudget::remove(Files::iterator file)
{
    m_total -= file->bytes;
    // Copied, because erasing the element destroys the name that the last line still needs.
    const QString folder = file->folder;
    m_blockAt.erase(keyOf(folder, file->name));
    m_blocks.erase(file);
    // The entry goes away at zero; dropOldest() takes a missing entry to mean that the folder has
    // no block left.
    if (--m_blockCount[folder] <= 0) m_blockCount.erase(folder);
}

void CacheBudget::forgetInfo(const QString &folder)
{
    const auto info = m_infoBytes.find(folder);
    if (info == m_infoBytes.end()) return;
    m_total -= info->second;
    m_infoBytes.erase(info);
}

bool CacheBudget::dropOldest()
{
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        if (m_pins.count(it->folder)) continue;
        const QString folder = it->folder;
        QFile::remove(m_root + QLatin1Char('/') + keyOf(folder, it->name));
        remove(it);
        // Without blocks the info file is of no use, so its bytes are released and the whole
        // folder is deleted.
        if (!m_blockCount.count(folder)) {
            forgetInfo(folder);
            QDir(m_root + QLatin1Char('/') + folder).removeRecursively();
        }
        return true;
    }
    // Nothing left to drop: the list is empty or all of its blocks belong to pinned folders.
    return false;
}

bool CacheBudget::admit(const QString &folder, const QString &name, qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    scanOnce();
    const QString key = keyOf(folder, name);
    const bool isInfo = name == kInfo;
    const auto block = m_blockAt.find(key);
    const auto info = m_infoBytes.find(folder);
    qint64 replaced = 0;
    if (isInfo && info != m_infoBytes.end()) replaced = info->second;
    if (!isInfo && block != m_blockAt.end()) replaced = block->second->bytes;
    // Refused before anything is dropped, or a file that can never fit would empty the cache for
    // nothing. A file of exactly the limit is allowed.
    if (bytes > m_limit) return false;
    // The file being replaced is not dropped to make room for itself.
    std::optional<File> kept;
    if (!isInfo && block != m_blockAt.end()) {
        // Only the list and the map lose the block; m_total and m_blockCount still include it. The
        // folder therefore does not look empty to dropOldest() if its other blocks go.
        kept = *block->second;
        m_blocks.erase(block->second);
        m_blockAt.erase(block);
    }
    // The old file's bytes are credited first. With a limit of 100 and a total of 90, replacing 20
    // by 25 gives 95 and drops nothing, while a new file of 15 gives 105 and drops the oldest
    // blocks.
    while (m_total - replaced + bytes > m_limit) {
        if (!dropOldest()) {
            // The old block goes back into the record, now as the newest; blocks dropped in the
            // meantime stay deleted.
            if (kept) m_blockAt[key] = m_blocks.insert(m_blocks.end(), *kept);
            return false;
        }
    }
    m_total += bytes - replaced;
    if (isInfo) {
        m_infoBytes[folder] = bytes;
    } else {
        // A replaced block was never taken out of the count, so only a new one adds to it.
        if (!kept) ++m_blockCount[folder];
        m_blockAt[key] = m_blocks.insert(m_blocks.end(), File{folder, name, bytes});
    }
    return true;
}

void CacheBudget::withdraw(const QString &folder, const QString &name)
{
    std::lock_guard lock(m_mutex);
    if (name == kInfo) return forgetInfo(folder);
    const auto block = m_blockAt.find(keyOf(folder, name));
    if (block != m_blockAt.end()) remove(block->second);
}

void CacheBudget::forget(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        // Fetched first, because remove() erases the element and makes its iterator invalid.
        const auto next = std::next(it);
        if (it->folder == folder) remove(it);
        it = next;
    }
    forgetInfo(folder);
}

void CacheBudget::pin(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    // Pins are counted, so a folder pinned twice stays protected until the second unpin().
    ++m_pins[folder];
}

void CacheBudget::unpin(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_pins.find(folder);
    // The entry must be erased at zero, since dropOldest() only checks whether one exists. An
    // unpin() without a pin does nothing.
    if (it != m_pins.end() && --it->second <= 0) m_pins.erase(it);
}

} // namespace av
