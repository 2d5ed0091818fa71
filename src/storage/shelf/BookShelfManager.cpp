/*
 * Keeps the shelved books as records in named groups backed by one property-list file, and finds,
 * adds, moves, removes and edits them. The groups are reached through bookShelf(), which reads the
 * file on first use, and a book is identified by the key bookKeyOf() derives from its record.
 * Records are changed in place, so a change reaches the file only with a later save. moveBook()
 * and addLastReadRecord() ask for that save themselves, while addBook(), removeBook(),
 * changeBook() and removeSourceBySourceName() leave it to their caller.
 */
#include "storage/shelf/BookShelfManager.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/user_defaults.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookKeys.h"

#include <atomic>

namespace {

const QString kCurGroupKey = QStringLiteral("bs_curGroupKey");
const QString kDefaultGroupKey = QStringLiteral("0");
const QString kSampleBookKey = QStringLiteral("视频|电影|电视剧示例_Miravo");
// Set once the shared shelf is fully constructed, so sharedInstanceIfMade() can look for it
// without making it.
std::atomic<BookShelfManager *> g_shared{nullptr};

} // namespace

const QStringList &BookShelfManager::keptBookFiles()
{
    static const QStringList names{"localCover", "bookMark2.plist", "bookFilter.plist"};
    return names;
}

namespace {

QString sharedShelfPath()
{
    return LCCommonTool::sharedInstance().appDataDirPath() +
           QStringLiteral("/qvfolder/bookShelf.plist");
}

} // namespace

void BookShelfManager::readAhead()
{
    // The path must be the one sharedInstance() passes on, or the shelf would not find its file
    // read ahead; both take it from sharedShelfPath().
    fnd::plist::readAhead(sharedShelfPath());
}

BookShelfManager &BookShelfManager::sharedInstance()
{
    // The shelf lives on the heap and only the pointer is static, so its destructor does not run
    // at exit; the last save has to come from saveOnQuit().
    static BookShelfManager *shelf = [] {
        auto *made = new BookShelfManager(
            sharedShelfPath(),
            Services{AppConfig::sharedInstance(), LCSettingManager::sharedInstance(),
                     LCDeviceInfoManager::sharedInstance(), fnd::UserDefaults::standard(),
                     LCRecordManagerV2::sharedInstance(), BookDbManager::sharedInstance()});
        g_shared = made;
        return made;
    }();
    return *shelf;
}

BookShelfManager *BookShelfManager::sharedInstanceIfMade()
{
    return g_shared;
}

BookShelfManager::BookShelfManager(const QString &shelfPath, const Services &services)
    : m_services(services), m_shelfPath(shelfPath)
{
}

BookShelfManager::~BookShelfManager() = default;

LCRecordGroupManagerV3 &BookShelfManager::bookShelf() const
{
    // The setup works on the local groups because m_bookShelf is still empty here. Anything called
    // from this block must not call bookShelf(): it would wait on the same once flag for ever.
    // This is why firstLaunchSetUp() and bookIn() take the groups as a parameter.
    std::call_once(m_readOnce, [this] {
        auto groups =
            LCRecordGroupManagerV3::createWithFilePath(m_shelfPath, QStringLiteral("默认书架"));
        groups->setCheckChange(false);
        // Every write strips null values: one would otherwise stop the shelf from being written.
        groups->setCheckNSNull(true);
        firstLaunchSetUp(*groups);
        m_bookShelf = std::move(groups);
    });
    return *m_bookShelf;
}

void BookShelfManager::firstLaunchSetUp(LCRecordGroupManagerV3 &groups) const
{
    if (m_services.device.firstUse()) {
        // One group means only the default one is there; a shelf that already has more groups is
        // left as it is.
        if (groups.dicAllGroup().size() == 1) {
            groups.addGroupByGroupKey(QString(), QStringLiteral("养肥区"));
            groups.addGroupByGroupKey(QString(), QStringLiteral("已完本"));
            // In place: the shelf is read on first use, and a save still under way then would
            // swallow the save of whatever that use changes.
            groups.saveWithInterval(0, false);
        }
        return;
    }
    if (m_services.device.firstUseByVersion()) {
        // Clears the reading record of this one book, in whichever group holds it. No save is
        // asked for here, so the change goes out with the next one.
        const fnd::Value sample = bookIn(groups, kSampleBookKey);
        sample.dict().remove(bookkey::kLRecord);
    }
}

QString BookShelfManager::bookKeyOf(const fnd::Value &book) const
{
    const fnd::Value key = m_services.app.getBookKey(book);
    // A key that is not text becomes a null string, which callers catch with isEmpty() and treat
    // as a book without a key.
    return key.isText() ? key.text() : QString();
}

QString BookShelfManager::bookDirOf(const QString &bookKey) const
{
    return m_services.app.getBookDirByBookKey(bookKey).toString();
}

// The key is checked against the groups on each call, since its group may have been removed
// meanwhile. The fallback is held in memory only: with "7" stored and group "7" gone, this returns
// "0" while the user default still says "7".
QString BookShelfManager::curGroupKey()
{
    if (m_curGroupKey.isEmpty()) m_curGroupKey = m_services.defaults.string(kCurGroupKey);
    if (!m_curGroupKey.isEmpty() && bookShelf().dicAllGroup().contains(m_curGroupKey))
        return m_curGroupKey;
    m_curGroupKey = kDefaultGroupKey;
    return m_curGroupKey;
}

// Takes the key unchecked; curGroupKey() tests it at the next read. An empty key is stored too and
// leads back to the default group.
void BookShelfManager::setCurGroupKey(const QString &groupKey)
{
    m_curGroupKey = groupKey;
    m_services.defaults.set(kCurGroupKey, groupKey);
}

// The record passed in is itself stamped and shelved, so the caller sees the edits. They are made
// before the add and stay even when the group already holds the key and the add is refused.
bool BookShelfManager::addBook(fnd::Dict book, const QString &groupKey, bool tempBook)
{
    const QString key = bookKeyOf(book);
    if (key.isEmpty()) return false;
    m_needCloud = true;
    if (tempBook && m_services.settings.boolForKey(QStringLiteral("bs_shiDu")))
        book.set(QStringLiteral("tempBook"), QStringLiteral(""));
    else
        book.remove(QStringLiteral("tempBook"));
    // Stamped only when missing, so a book that is removed and added again with the same record
    // keeps its place in the order by time added.
    if (!book.contains(bookkey::kABsTime))
        book.set(bookkey::kABsTime, LCCommonTool::sharedInstance().getLastestTimeStamp());
    // Only a null group key means the current group; an empty but non-null one is passed on as it
    // is.
    return bookShelf().addItemWithContent(book, groupKey.isNull() ? curGroupKey() : groupKey, key,
                                          false);
}

void BookShelfManager::removeBook(const fnd::Value &book, const QString &groupKey)
{
    const QString key = bookKeyOf(book);
    if (!key.isEmpty()) bookShelf().removeItemByGroupKey(groupKey, key);
}

bool BookShelfManager::changeBook(fnd::Dict book)
{
    const QString key = bookKeyOf(book);
    if (key.isEmpty()) return false;
    QString holder;
    // The search covers all groups, so a book is taken off the shelf even when it lies outside the
    // current group.
    if (!getBookByBookKey(key, &holder).isNil()) {
        removeBook(book, holder);
        return false;
    }
    addBook(book, QString(), false);
    return true;
}

void BookShelfManager::moveBook(const fnd::Array &books, const QString &fromGroupKey,
                                const QString &toGroupKey)
{
    // Moving within one group would drop the books (the add fails, the remove does not).
    if (fromGroupKey.isNull() || toGroupKey.isNull() || fromGroupKey == toGroupKey) return;
    // Adds directly and not through addBook(), so a move leaves the added time, the trial mark and
    // m_needCloud alone.
    for (const fnd::Value &book : books) {
        const QString key = bookKeyOf(book);
        if (key.isEmpty()) continue;
        bookShelf().addItemWithContent(book, toGroupKey, key, false);
        // Only a book the target now holds leaves its group: a missing target loses nothing.
        if (!bookShelf().itemByGroupKey(toGroupKey, key).isNil())
            bookShelf().removeItemByGroupKey(fromGroupKey, key);
    }
    bookShelf().saveWithInterval(0);
}

fnd::Value BookShelfManager::getBookByBookKey(const QString &bookKey, QString *backGroupKey) const
{
    return bookIn(bookShelf(), bookKey, backGroupKey);
}

// Returns the first match in the order of the groups. backGroupKey is written only when a book is
// found, so callers must test the result before using it.
fnd::Value BookShelfManager::bookIn(const LCRecordGroupManagerV3 &groups, const QString &bookKey,
                                    QString *backGroupKey)
{
    if (bookKey.isNull()) return {};
    for (const auto &[groupKey, group] : groups.dicAllGroup()) {
        const fnd::Value book = group["items"][bookKey];
        if (book.isNil()) continue;
        if (backGroupKey) *backGroupKey = groupKey;
        return book;
    }
    return {};
}

fnd::Array BookShelfManager::getBooksByGroupKey(const QString &groupKey)
{
    fnd::Array books;
    const QString key = groupKey.isNull() ? curGroupKey() : groupKey;
    for (const auto &[itemKey, book] : bookShelf().itemsByGroupKey(key).dict())
        books.append(book);
    return sortBooks(books, m_services.settings.integerForKey(QStringLiteral("bs_sortType")));
}

// fatBook has to be the shelf's own record: it is edited in place and never put back, so edits to
// a copy would not be saved.
void BookShelfManager::addLastReadRecord(const fnd::Value &readRecord, fnd::Dict fatBook,
                                         qint64 saveInterval)
{
    if (readRecord.isNothing()) return;
    fatBook.remove(bookkey::kNewUpdate);
    fatBook.set(bookkey::kLRecord, readRecord);
    const QString use = fatBook.value(bookkey::kUseSName).toString();
    fnd::Value entry = fatBook.value(bookkey::kSourceIL)[use];
    // The time also goes into the entry of the source in use, where the shelf order looks first
    // for when the book was read.
    if (!use.isEmpty() && entry.isDict())
        entry.dict().set(bookkey::kLRTime, LCCommonTool::sharedInstance().getLastestTimeStampStr());
    bookShelf().saveWithInterval(saveInterval);
}

void BookShelfManager::removeSourceBySourceName(const QString &sourceName)
{
    if (sourceName.isNull()) return;
    for (const auto &[groupKey, group] : bookShelf().dicAllGroup()) {
        // Only the contents of the records change, never the groups or their items, so the loops
        // can run over the live shelf.
        for (const auto &[bookKey, book] : group["items"].dict()) {
            fnd::Dict record = book.dict();
            for (const QString &marks :
                 {bookkey::kSourceIL, bookkey::kSourceILF, bookkey::kSourceILE})
                record.value(marks).dict().remove(sourceName);
            if (record.value(bookkey::kUseSName) == fnd::Value(sourceName))
                record.remove(bookkey::kUseSName);
        }
    }
}

void BookShelfManager::editBook(const QString &bookKey, std::function<void(fnd::Dict)> edit)
{
    // The book is looked up when the edit runs, not when it is posted, so a book removed in
    // between is skipped and a replaced record is edited in its new form. Nothing is saved here.
    auto apply = [this, bookKey, edit = std::move(edit)] {
        const fnd::Value book = getBookByBookKey(bookKey);
        if (book.isDict()) edit(book.dict());
    };
    if (fnd::dispatch::isMainThread())
        apply();
    else
        fnd::dispatch::main(&m_context, std::move(apply));
}

void BookShelfManager::saveOnQuit()
{
    // A shelf never read has nothing to write.
    if (m_bookShelf) m_bookShelf->flush();
}
