/*
 * Serves a file's text from memory while its stamp and format still match, else reads, tidies and
 * stores it. The map, the order queue and the unit count change together under the lock: a stored
 * path stands once in the queue, and the count is the sum of the stored sizes.
 */
#include "engine/query/LocalChapterCache.h"

#include "platform/foundation/files.h"

#include <QFile>

#include <sys/stat.h>

std::optional<LocalChapterCache::Stamp> LocalChapterCache::stampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Counted in nanoseconds so that two writes within one second can differ: 2 s and 5 ns give
    // 2000000005.
    return Stamp{qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)};
}

std::optional<QString> LocalChapterCache::text(const QString &path, const ChapterFormat &format)
{
    // Taken before the read: a file replaced in between is read again next time.
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp) return std::nullopt;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(path);
        if (it != m_entries.constEnd() && it->stamp == *stamp && it->format == format)
            return it->text;
    }
    bool ok = false;
    const QByteArray bytes = fnd::files::readAll(path, &ok);
    if (!ok) return std::nullopt;
    QString text = format.apply(QString::fromUtf8(bytes));
    if (text.size() > m_maxUnits) return text;

    const std::lock_guard lock(m_mutex);
    // Looked up again because another thread may have stored the path while the lock was free.
    auto it = m_entries.find(path);
    if (it != m_entries.end()) {
        m_units -= it->text.size();
        it->text = text;
        it->stamp = *stamp;
        it->format = format;
    } else {
        m_entries.insert(path, Entry{text, *stamp, format});
        m_order.push_back(path);
    }
    m_units += text.size();
    // A path read again keeps its old place and may itself go: with a limit of 10, A 4 and B 5, A
    // regrown to 6 makes 11, so A is dropped and 5 remain.
    while (m_units > m_maxUnits && !m_order.empty()) {
        const auto old = m_entries.constFind(m_order.front());
        if (old != m_entries.constEnd()) {
            m_units -= old->text.size();
            m_entries.erase(old);
        }
        m_order.pop_front();
    }
    return text;
}

qsizetype LocalChapterCache::unitsHeld() const
{
    const std::lock_guard lock(m_mutex);
    return m_units;
}
