/*
 * Keeps pictures by key in two layers that callers fill and read separately: a QCache of decoded
 * images and a folder of encoded files. The disk methods take their file name from
 * cachePathForKey(), so an entry and its extra data lie side by side. One mutex guards the memory
 * cache, the disk limit and the running byte total. storeToDisk() keeps that total up to date and
 * hands over to trimDisk() when it is unknown or above the limit.
 */
#include "platform/image/image_cache.h"

#include "platform/foundation/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace image {

namespace {

// Tells trimDisk() which files are extra data, so they are not ranked as entries of their own.
const char kExtendedSuffix[] = ".xdata";

// At least 1, so a tiny picture still weighs something: 400 bytes of pixels would divide to 0 and
// not count toward the limit.
int costOf(const QImage &image)
{
    // QCache counts in int: kilobytes keep a gigabyte limit in range.
    return int(std::max<qint64>(1, image.sizeInBytes() / 1024));
}

} // namespace

ImageCache &ImageCache::shared()
{
    // Never destroyed: the shared image manager, which outlives the program's exit, uses it.
    static ImageCache *cache =
        new ImageCache(fnd::paths::file(fnd::paths::Caches, QStringLiteral("images")));
    return *cache;
}

// The disk total stays at -1 here, so the first store counts what earlier runs left in the folder.
ImageCache::ImageCache(const QString &folder) : m_folder(folder)
{
    QDir().mkpath(folder);
    m_memory.setMaxCost(int(kDefaultMemoryCost / 1024));
}

qint64 ImageCache::maxMemoryCost() const
{
    QMutexLocker lock(&m_mutex);
    return qint64(m_memory.maxCost()) * 1024;
}

void ImageCache::setMaxMemoryCost(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    // Rounds down to whole kilobytes: 1500 bytes is kept as 1 and read back as 1024. The clamp
    // also turns zero or a negative limit into 1.
    m_memory.setMaxCost(int(std::clamp<qint64>(bytes / 1024, 1, INT_MAX)));
}

qint64 ImageCache::maxDiskSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxDisk;
}

void ImageCache::setMaxDiskSize(qint64 bytes)
{
    {
        QMutexLocker lock(&m_mutex);
        m_maxDisk = std::max<qint64>(0, bytes);
    }
    // Called once the lock is released, because trimDisk() takes the same non-recursive mutex.
    trimDisk();
}

QImage ImageCache::imageFromMemory(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // The pointer belongs to the cache and holds only under the lock, so a copy sharing the pixels
    // goes out. The look-up also renews the entry's place in QCache's eviction order.
    const QImage *hit = m_memory.object(key);
    return hit ? *hit : QImage();
}

void ImageCache::storeToMemory(const QString &key, const QImage &image)
{
    if (image.isNull()) return;
    QMutexLocker lock(&m_mutex);
    // QCache owns the new object, and deletes it at once if it costs more than the whole limit.
    m_memory.insert(key, new QImage(image), costOf(image));
}

void ImageCache::clearMemory()
{
    QMutexLocker lock(&m_mutex);
    m_memory.clear();
}

QString ImageCache::cachePathForKey(const QString &key) const
{
    // The key's digest names the file; the address's extension stays, for tools that look.
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    QString ext = QFileInfo(QUrl(key).path()).suffix().left(8);
    if (!ext.isEmpty() &&
        std::all_of(ext.begin(), ext.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return m_folder + QLatin1Char('/') + QString::fromLatin1(digest) + QLatin1Char('.') +
               ext.toLower();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digest);
}

bool ImageCache::diskImageExists(const QString &key) const
{
    return QFileInfo::exists(cachePathForKey(key));
}

QByteArray ImageCache::diskData(const QString &key) const
{
    QFile f(cachePathForKey(key));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool ImageCache::storeToDisk(const QString &key, const QByteArray &data)
{
    const QString path = cachePathForKey(key);
    // Read before commit() replaces the file; 0 for a new entry. Replacing 300 bytes with 500 thus
    // adds 200.
    const qint64 old = QFileInfo(path).size();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) return false;
    bool over = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_diskBytes >= 0) m_diskBytes += data.size() - old;
        over = m_diskBytes < 0 || m_diskBytes > m_maxDisk;
    }
    if (over) trimDisk();
    return true;
}

QByteArray ImageCache::extendedData(const QString &key) const
{
    QFile f(cachePathForKey(key) + QLatin1String(kExtendedSuffix));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void ImageCache::setExtendedData(const QByteArray &data, const QString &key)
{
    const QString path = cachePathForKey(key) + QLatin1String(kExtendedSuffix);
    // Null data removes the file; data that is empty but not null writes an empty one.
    if (data.isNull()) {
        QFile::remove(path);
        return;
    }
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size()) f.commit();
}

void ImageCache::clearDisk()
{
    QDir(m_folder).removeRecursively();
    // QSaveFile creates no folders, so later stores need this one back.
    QDir().mkpath(m_folder);
    QMutexLocker lock(&m_mutex);
    m_diskBytes = 0;
}

void ImageCache::trimDisk()
{
    // Counts the folder, then removes the least recently written entries (with their
    // extra data) until it is down to half its limit, so trimming stays rare.
    struct Entry
    {
        QString path;
        qint64 size;
        qint64 time;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    for (QDirIterator it(m_folder, QDir::Files); it.hasNext();) {
        it.next();
        const QFileInfo info = it.fileInfo();
        total += info.size();
        // Extra data counts toward the total but gets no entry: it leaves with its picture.
        if (!info.fileName().endsWith(QLatin1String(kExtendedSuffix)))
            entries.push_back(
                {info.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch()});
    }
    QMutexLocker lock(&m_mutex);
    m_diskBytes = total;
    if (total <= m_maxDisk) return;
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.time < b.time; });
    const qint64 goal = m_maxDisk / 2;
    for (const Entry &e : entries) {
        if (m_diskBytes <= goal) break;
        const QString extra = e.path + QLatin1String(kExtendedSuffix);
        m_diskBytes -= e.size + QFileInfo(extra).size();
        QFile::remove(e.path);
        QFile::remove(extra);
    }
}

} // namespace image
