// Deleting books and clearing the books' cached data.

#include "storage/shelf/BookShelfManager.h"

#include "core/constants/AppConfig.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

// Books imported from local files name a "localSource..." pseudo-source; their folder holds
// the only copy of their text.
bool isLocalName(const QString &name)
{
    return name.startsWith(u"localSource");
}

bool hasLocalSource(const fnd::Value &book)
{
    const QStringList names = book[bookkey::kSourceIL].dict().keys();
    return std::any_of(names.begin(), names.end(), isLocalName);
}

// Removes a file, a link or a whole folder; links are removed, never followed.
void removeEntry(const QFileInfo &entry)
{
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(entry.absoluteFilePath());
}

QFileInfoList entriesOf(const QString &dir)
{
    return QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot);
}

// The web sources go; local pseudo-sources stay, since nothing could bring their text back.
void resetBookSources(fnd::Dict book)
{
    fnd::Dict kept;
    for (const auto &[name, entry] : book.value(bookkey::kSourceIL).dict())
        if (isLocalName(name)) kept.set(name, entry);
    book.set(bookkey::kSourceIL, kept);
    book.remove(bookkey::kSourceILF);
    book.remove(bookkey::kSourceILE);
    if (!isLocalName(book.value(bookkey::kUseSName).toString())) book.remove(bookkey::kUseSName);
}

} // namespace

void BookShelfManager::forgetBookFiles(const QString &bookKey)
{
    const QString dir = bookDirOf(bookKey);
    if (dir.isEmpty()) return;
    // A later book of the same key must not find the deleted files' records in memory.
    m_services.records.clearMemoryCacheByFileName(QStringLiteral("bookMark2.plist"), dir);
    m_services.records.clearMemoryCacheByFileName(QStringLiteral("bookFilter.plist"), dir);
}

void BookShelfManager::deleteBooks(const fnd::Array &books, const QString &groupKey)
{
    for (const fnd::Value &book : books) {
        const QString key = bookKeyOf(book);
        if (key.isEmpty()) continue;
        bookShelf().removeItemByGroupKey(groupKey, key);
        m_services.books.deleteCpCachedTable(key);
        forgetBookFiles(key);
        const QString dir = bookDirOf(key);
        if (dir.isEmpty()) continue;
        QDir(dir).removeRecursively();
        // A bookmark or filter write still queued would make the folder again.
        for (const QString &name :
             {QStringLiteral("bookMark2.plist"), QStringLiteral("bookFilter.plist")})
            m_services.records.discardFileAndFolder(name, dir);
    }
    bookShelf().saveWithInterval(0);
}

void BookShelfManager::clearBookFolder(const QString &bookDir) const
{
    for (const QFileInfo &entry : entriesOf(bookDir)) {
        // A dated copy of a file that failed to read ("bookMark2.plist.unread-...") is the
        // user's too.
        const QString name = entry.fileName();
        const bool kept = keptBookFiles().contains(name) ||
                          std::any_of(keptBookFiles().begin(), keptBookFiles().end(),
                                      [&name](const QString &file) {
                                          return name.startsWith(file + QStringLiteral(".unread-"));
                                      });
        if (entry.isSymLink() || !kept) removeEntry(entry);
    }
}

void BookShelfManager::removeAllCache(bool resetSources)
{
    // Shelved book key -> whether the book is a local one.
    QHash<QString, bool> shelved;
    for (const auto &[groupKey, group] : bookShelf().dicAllGroup()) {
        for (const auto &[key, book] : group["items"].dict()) {
            if (resetSources && book.isDict()) resetBookSources(book.dict());
            const bool local = hasLocalSource(book);
            shelved.insert(key, shelved.value(key) || local);
            if (!local) m_services.books.deleteCpCachedTable(key);
        }
    }
    // Everything is deleted where it lies, so a crash midway strands nothing; folders of
    // books no longer on the shelf go whole.
    // The folder that holds every book's folder.
    const QString root = QFileInfo(bookDirOf(QStringLiteral("_"))).absolutePath();
    for (const QFileInfo &entry : entriesOf(root)) {
        const auto it = shelved.constFind(entry.fileName());
        if (it != shelved.constEnd() && entry.isDir() && !entry.isSymLink()) {
            if (!it.value()) clearBookFolder(entry.absoluteFilePath());
        } else {
            forgetBookFiles(entry.fileName());
            removeEntry(entry);
        }
    }
    bookShelf().saveWithInterval(0);
}
