#pragma once
// The image cache: decoded images in memory under a cost limit (bytes of pixels), encoded
// images on disk in a folder of the Caches root under a size limit, and a little extra data
// per entry that callers keep beside an image (a row height, say).

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>

namespace image {

class ImageCache
{
public:
    static constexpr qint64 kDefaultMemoryCost = qint64(100) << 20;
    static constexpr qint64 kDefaultDiskSize = qint64(500) << 20;

    // The app's cache, in the "images" folder of the Caches root.
    static ImageCache &shared();
    explicit ImageCache(const QString &folder);

    qint64 maxMemoryCost() const;
    void setMaxMemoryCost(qint64 bytes);
    qint64 maxDiskSize() const;
    void setMaxDiskSize(qint64 bytes);

    // Memory: any thread.
    QImage imageFromMemory(const QString &key) const;
    void storeToMemory(const QString &key, const QImage &image);
    void clearMemory();

    // Disk: any thread; off the main thread for anything but a look-up of a path.
    // The file that holds (or would hold) an entry.
    QString cachePathForKey(const QString &key) const;
    bool diskImageExists(const QString &key) const;
    QByteArray diskData(const QString &key) const;
    // Written whole (a crash leaves the old file or none); the oldest entries go when the
    // folder grows past its size.
    bool storeToDisk(const QString &key, const QByteArray &data);
    QByteArray extendedData(const QString &key) const;
    void setExtendedData(const QByteArray &data, const QString &key);
    void clearDisk();

private:
    void trimDisk();

    QString m_folder;
    mutable QMutex m_mutex;
    mutable QCache<QString, QImage> m_memory;
    qint64 m_maxDisk = kDefaultDiskSize;
    qint64 m_diskBytes = -1; // unknown until first counted
};

} // namespace image
