#pragma once
// The bookshelf's data: the user's books (multi-source book records) in named groups of one
// group file ("/qvfolder/bookShelf.plist" in the private data folder; default group "0",
// "默认书架"), the current group, the shelf order, the reading record of a book, its
// bookmarks, removing a book source from every book and clearing the books' caches.
//
// Threading: the shelf and its book records belong to the main thread. A worker that has
// learned something about a shelved book (a search found another source, a catalogue has
// new chapters) hands the change over with editBook(), which applies it on the main
// thread; workers otherwise read copies. Saves write a copy of the whole shelf, with null
// values stripped, on the background pool (or in place at quit).

#include "platform/foundation/value.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class AppConfig;
class BookDbManager;
class LCDeviceInfoManager;
class LCRecordGroupManagerV3;
class LCRecordManagerV2;
class LCSettingManager;
namespace fnd {
class UserDefaults;
}

class BookShelfManager
{
public:
    // Book keys and folders, settings ("bs_sortType", "bs_shiDu"), first-use facts, the user
    // default "bs_curGroupKey", bookmark files and chapter-cache tables.
    struct Services
    {
        AppConfig &app;
        LCSettingManager &settings;
        LCDeviceInfoManager &device;
        fnd::UserDefaults &defaults;
        LCRecordManagerV2 &records;
        BookDbManager &books;
    };

    // Files a book folder keeps when its caches are cleared (with the dated copies of those
    // that failed to read): they are the user's own.
    static const QStringList &keptBookFiles();

    // Starts reading the shelf's group file on a thread of its own, so that the shared shelf,
    // made a little later, finds it read. Call once at start, after the application object
    // is made: reading a shelf of a thousand books takes as long as making the configuration
    // and the network client together.
    static void readAhead();
    static BookShelfManager &sharedInstance();
    // The shared shelf when something has made it, else nullptr (quitting saves only what
    // exists).
    static BookShelfManager *sharedInstanceIfMade();
    BookShelfManager(const QString &shelfPath, const Services &services);
    ~BookShelfManager();
    BookShelfManager(const BookShelfManager &) = delete;
    BookShelfManager &operator=(const BookShelfManager &) = delete;

    // The groups, read from the group file on first use: making the shelf reads nothing, so
    // what holds the shared shelf can be made while the file is still being read ahead.
    LCRecordGroupManagerV3 &bookShelf() const;
    // A book was added since the last backup merge.
    bool needCloud() const { return m_needCloud; }
    void setNeedCloud(bool v) { m_needCloud = v; }

    // The current group: the held key, else "bs_curGroupKey"; "0" when that group is gone.
    QString curGroupKey();
    void setCurGroupKey(const QString &groupKey);

    // Adds the record itself (stamped "_aBsTime" once, "tempBook" for trial reading) to the
    // group (null: the current one) without replacing; false without a book key. Not saved.
    bool addBook(fnd::Dict book, const QString &groupKey = {}, bool tempBook = false);
    void removeBook(const fnd::Value &book, const QString &groupKey);
    // Removes the book from the group that holds it, else adds it to the current group;
    // true when it added. Not saved.
    bool changeBook(fnd::Dict book);
    // Removes the books and deletes their data (chapter table, bookmark and filter memory,
    // book folder); saves.
    void deleteBooks(const fnd::Array &books, const QString &groupKey);
    // Moves the books (a book already in the target keeps the target's record); saves.
    void moveBook(const fnd::Array &books, const QString &fromGroupKey, const QString &toGroupKey);
    // The shelved record of the key (and the group holding it), or nil.
    fnd::Value getBookByBookKey(const QString &bookKey, QString *backGroupKey = nullptr) const;
    // The group's books (null: the current group) in the order of the setting "bs_sortType".
    fnd::Array getBooksByGroupKey(const QString &groupKey = {});
    // Pinned books first (latest pin first), then by the sort type: 0 last read or added,
    // 1 added, 2 new chapters and catalogue updates, other values the latest of all.
    static fnd::Array sortBooks(const fnd::Array &books, qint64 sortType);

    // Stores the reading position in the book and saves once saveInterval seconds have
    // passed since the last save (the largest interval never saves).
    void addLastReadRecord(const fnd::Value &readRecord, fnd::Dict fatBook, qint64 saveInterval);
    // The book's bookmarks by chapter: chapters by "cpIndex", bookmarks by "progress",
    // largest first.
    fnd::Array getBookMarkList(const QString &bookKey);
    // Removes the source from every book. Not saved.
    void removeSourceBySourceName(const QString &sourceName);
    // Deletes every book's cached data in place, keeping keptBookFiles() and the whole
    // folder of local books; resetSources also drops the books' web sources. Saves.
    void removeAllCache(bool resetSources);

    // Runs edit on the shelved record of the key on the main thread (at once when called
    // there); nothing when the shelf has no such book by then. Any thread.
    void editBook(const QString &bookKey, std::function<void(fnd::Dict book)> edit);
    // Writes the shelf now, in place, after any write still running (quit).
    void saveOnQuit();

private:
    void firstLaunchSetUp(LCRecordGroupManagerV3 &groups) const;
    static fnd::Value bookIn(const LCRecordGroupManagerV3 &groups, const QString &bookKey,
                             QString *backGroupKey = nullptr);
    QString bookKeyOf(const fnd::Value &book) const;
    QString bookDirOf(const QString &bookKey) const;
    void forgetBookFiles(const QString &bookKey);
    // Deletes everything in a book folder but the user's own files.
    void clearBookFolder(const QString &bookDir) const;

    Services m_services;
    QString m_shelfPath;
    mutable std::once_flag m_readOnce;
    mutable std::unique_ptr<LCRecordGroupManagerV3> m_bookShelf;
    bool m_needCloud = false;
    QString m_curGroupKey;
    QObject m_context; // drops main-thread edits posted after the shelf is gone
};
