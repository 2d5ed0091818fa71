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

#include <atomic>

namespace {

const QString kCurGroupKey = QStringLiteral("bs_curGroupKey");
const QString kDefaultGroupKey = QStringLiteral("0");
const QString kSampleBookKey = QStringLiteral("视频|电影|电视剧示例_Miravo");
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
    return LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/qvfolder/bookShelf.plist");
}

} // namespace

void BookShelfManager::readAhead()
{
    fnd::plist::readAhead(sharedShelfPath());
}

BookShelfManager &BookShelfManager::sharedInstance()
{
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

BookShelfManager *BookShelfManager::sharedInstanceIfMade() { return g_shared; }

BookShelfManager::BookShelfManager(const QString &shelfPath, const Services &services)
    : m_services(services),
      m_bookShelf(LCRecordGroupManagerV3::createWithFilePath(shelfPath, QStringLiteral("默认书架")))
{
    m_bookShelf->setCheckChange(false);
    // Every write strips null values: one would otherwise stop the shelf from being written.
    m_bookShelf->setCheckNSNull(true);
    firstLaunchSetUp();
}

BookShelfManager::~BookShelfManager() = default;

void BookShelfManager::firstLaunchSetUp()
{
    if (m_services.device.firstUse()) {
        if (m_bookShelf->dicAllGroup().size() == 1) {
            m_bookShelf->addGroupByGroupKey(QString(), QStringLiteral("养肥区"));
            m_bookShelf->addGroupByGroupKey(QString(), QStringLiteral("已完本"));
            m_bookShelf->saveWithInterval(0);
        }
        return;
    }
    if (m_services.device.firstUseByVersion()) {
        const fnd::Value sample = getBookByBookKey(kSampleBookKey);
        sample.dict().remove(QStringLiteral("_lRecord"));
    }
}

QString BookShelfManager::bookKeyOf(const fnd::Value &book) const
{
    const fnd::Value key = m_services.app.getBookKey(book);
    return key.isText() ? key.text() : QString();
}

QString BookShelfManager::bookDirOf(const QString &bookKey) const
{
    return m_services.app.getBookDirByBookKey(bookKey).toString();
}

QString BookShelfManager::curGroupKey()
{
    if (m_curGroupKey.isEmpty())
        m_curGroupKey = m_services.defaults.string(kCurGroupKey);
    if (!m_curGroupKey.isEmpty() && m_bookShelf->dicAllGroup().contains(m_curGroupKey))
        return m_curGroupKey;
    m_curGroupKey = kDefaultGroupKey;
    return m_curGroupKey;
}

void BookShelfManager::setCurGroupKey(const QString &groupKey)
{
    m_curGroupKey = groupKey;
    m_services.defaults.set(kCurGroupKey, groupKey);
}

bool BookShelfManager::addBook(fnd::Dict book, const QString &groupKey, bool tempBook)
{
    const QString key = bookKeyOf(book);
    if (key.isEmpty())
        return false;
    m_needCloud = true;
    if (tempBook && m_services.settings.boolForKey(QStringLiteral("bs_shiDu")))
        book.set(QStringLiteral("tempBook"), QStringLiteral(""));
    else
        book.remove(QStringLiteral("tempBook"));
    if (!book.contains(QStringLiteral("_aBsTime")))
        book.set(QStringLiteral("_aBsTime"), LCCommonTool::sharedInstance().getLastestTimeStamp());
    return m_bookShelf->addItemWithContent(book, groupKey.isNull() ? curGroupKey() : groupKey, key, false);
}

void BookShelfManager::removeBook(const fnd::Value &book, const QString &groupKey)
{
    const QString key = bookKeyOf(book);
    if (!key.isEmpty())
        m_bookShelf->removeItemByGroupKey(groupKey, key);
}

bool BookShelfManager::changeBook(fnd::Dict book)
{
    const QString key = bookKeyOf(book);
    if (key.isEmpty())
        return false;
    QString holder;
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
    if (fromGroupKey.isNull() || toGroupKey.isNull() || fromGroupKey == toGroupKey)
        return;
    for (const fnd::Value &book : books) {
        const QString key = bookKeyOf(book);
        if (key.isEmpty())
            continue;
        m_bookShelf->addItemWithContent(book, toGroupKey, key, false);
        // Only a book the target now holds leaves its group: a missing target loses nothing.
        if (!m_bookShelf->itemByGroupKey(toGroupKey, key).isNil())
            m_bookShelf->removeItemByGroupKey(fromGroupKey, key);
    }
    m_bookShelf->saveWithInterval(0);
}

fnd::Value BookShelfManager::getBookByBookKey(const QString &bookKey, QString *backGroupKey) const
{
    if (bookKey.isNull())
        return {};
    for (const auto &[groupKey, group] : m_bookShelf->dicAllGroup()) {
        const fnd::Value book = group["items"][bookKey];
        if (book.isNil())
            continue;
        if (backGroupKey)
            *backGroupKey = groupKey;
        return book;
    }
    return {};
}

fnd::Array BookShelfManager::getBooksByGroupKey(const QString &groupKey)
{
    fnd::Array books;
    const QString key = groupKey.isNull() ? curGroupKey() : groupKey;
    for (const auto &[itemKey, book] : m_bookShelf->itemsByGroupKey(key).dict())
        books.append(book);
    return sortBooks(books, m_services.settings.integerForKey(QStringLiteral("bs_sortType")));
}

void BookShelfManager::addLastReadRecord(const fnd::Value &readRecord, fnd::Dict fatBook,
                                         qint64 saveInterval)
{
    if (readRecord.isNothing())
        return;
    fatBook.remove(QStringLiteral("_newUpdate"));
    fatBook.set(QStringLiteral("_lRecord"), readRecord);
    const QString use = fatBook.value(QStringLiteral("_useSName")).toString();
    fnd::Value entry = fatBook.value(QStringLiteral("_sourceIL"))[use];
    if (!use.isEmpty() && entry.isDict())
        entry.dict().set(QStringLiteral("_lRTime"), LCCommonTool::sharedInstance().getLastestTimeStampStr());
    m_bookShelf->saveWithInterval(saveInterval);
}

void BookShelfManager::removeSourceBySourceName(const QString &sourceName)
{
    if (sourceName.isNull())
        return;
    for (const auto &[groupKey, group] : m_bookShelf->dicAllGroup()) {
        for (const auto &[bookKey, book] : group["items"].dict()) {
            fnd::Dict record = book.dict();
            for (const char *marks : {"_sourceIL", "_sourceILF", "_sourceILE"})
                record.value(QString::fromLatin1(marks)).dict().remove(sourceName);
            if (record.value(QStringLiteral("_useSName")) == fnd::Value(sourceName))
                record.remove(QStringLiteral("_useSName"));
        }
    }
}

void BookShelfManager::editBook(const QString &bookKey, std::function<void(fnd::Dict)> edit)
{
    auto apply = [this, bookKey, edit = std::move(edit)] {
        const fnd::Value book = getBookByBookKey(bookKey);
        if (book.isDict())
            edit(book.dict());
    };
    if (fnd::dispatch::isMainThread())
        apply();
    else
        fnd::dispatch::main(&m_context, std::move(apply));
}

void BookShelfManager::saveOnQuit() { m_bookShelf->flush(); }
