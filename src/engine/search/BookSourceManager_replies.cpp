/*
 * Handles each source's reply to a search query, from the arriving page to the updated book
 * record. lpNetWorkDelegateQueryFinish looks for the book in the page and either asks the same
 * source for the next page or passes the outcome to endSource. endSource takes the source off the
 * pending table shared by the search, closes the search when that table is empty, and records the
 * result in the searched record. It then brings the shelved record up to date and posts the
 * notification, so listeners see finished records.
 */
#include "engine/search/BookSourceManager.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork1.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/notification_center.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"

// The answers of one source: the book found, another page asked for, or the source's
// search ended with the book absent or a failure; each ended search is announced.

namespace {

constexpr qint64 kMaxPages = 3;
constexpr int kMaxAuthorUnits = 20;

// Stepping back one unit keeps a surrogate pair whole: with n = 20 and a high surrogate at index
// 19, 19 units are kept.
QString leftUnits(const QString &text, int n)
{
    if (text.size() <= n) return text;
    return text.left(text.at(n - 1).isHighSurrogate() ? n - 1 : n);
}

// The dictionary under key, made when missing.
fnd::Dict ensuredDict(fnd::Dict holder, const QString &key)
{
    // The new dictionary is stored in the holder before it is returned, so what the caller writes
    // into it lands in the holder.
    fnd::Value value = holder.value(key);
    if (!value.isDict()) {
        value = fnd::Dict();
        holder.set(key, value);
    }
    return value.dict();
}

} // namespace

bool BookSourceManager::searchIsOver(const fnd::Dict &page, qint64 pageIndex, qint64 count)
{
    // A "more" field settles the matter with the page limit, and "total" and "maxPage" are then
    // not looked at.
    if (page.contains(QStringLiteral("more")))
        return !page.value(QStringLiteral("more")).toBool() || pageIndex >= kMaxPages;
    // count covers this page alone, so "total" ends the search when one page holds everything: a
    // total of 20 with 20 items is over, while a total of 45 with 20 items goes on.
    if (page.contains(QStringLiteral("total")) &&
        page.value(QStringLiteral("total")).toInt() <= count)
        return true;
    if (page.contains(QStringLiteral("maxPage")) &&
        page.value(QStringLiteral("maxPage")).toInt() <= pageIndex)
        return true;
    return pageIndex >= kMaxPages;
}

void BookSourceManager::lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                                     const fnd::Dict &userInfo)
{
    const QString sourceName = userInfo.value(QStringLiteral("querySourceName")).toString();
    const QString bookKey = userInfo.value(QStringLiteral("bookKey")).toString();
    fnd::Dict book = userInfo.value(QStringLiteral("queryBook")).dict();
    // No response at all ends this source at once. endSource tells a network failure from a
    // missing book by the user info.
    if (response.isNil()) {
        endSource(fnd::Value(), userInfo);
        return;
    }
    const fnd::Array list = response[QStringLiteral("list")].array();
    const fnd::Value found = findBook(list, book, bookKey, sourceName);
    fnd::Dict params = userInfo.value(QStringLiteral("parserParams")).dict();
    const qint64 pageIndex = ParserParams{params}.pageIndex();
    if (!found.isNil() || searchIsOver(response.dict(), pageIndex, list.size())) {
        endSource(found, userInfo);
        return;
    }
    // The next page, unless this search was stopped or replaced meanwhile.
    if (!m_sender.isCurrent(userInfo)) return;
    // params is the dictionary held in the user info, so the changes travel with the next query
    // without being set back.
    params.set(QStringLiteral("pageIndex"), pageIndex + 1);
    // Adds to the offset of the page just read. If page 1 has 20 items and page 2 has 15, page 2
    // is asked for with offset 20 and page 3 with offset 35.
    params.set(QStringLiteral("offset"), ParserParams{params}.offset() + list.size());
    // The same user info goes again, but each page is judged on its own: the engine would
    // merge the page into a result left in it, and count page 1 twice in the offset of page 3.
    fnd::Dict again = userInfo;
    for (const char *key : {"response", "cacheKey", "cacheTime"})
        again.remove(QString::fromLatin1(key));
    m_services.engine.queryConfig(userInfo.value(QStringLiteral("searchBook")).dict(), again);
}

fnd::Value BookSourceManager::findBook(const fnd::Array &list, fnd::Dict book,
                                       const QString &bookKey, const QString &sourceName)
{
    const fnd::CharacterSet &charSet = m_services.app.bookInfoCharSet();
    const QString bookName = book.value(QStringLiteral("bookName")).toString();
    for (const fnd::Value &item : list) {
        // The first item with the same key wins and ends the scan, so namesakes further down the
        // list are not noted.
        if (m_services.app.getBookKey(item).toString() == bookKey) return item;
        const QString name =
            LCCommonTool::parseObjectToString(item[QStringLiteral("bookName")], &charSet)
                .value_or(QString());
        if (name.isEmpty() || name != bookName) continue;
        // The same title by someone else: the detail screen lists such authors.
        const QString author =
            leftUnits(LCCommonTool::parseObjectToString(item[QStringLiteral("author")], &charSet)
                          .value_or(QString()),
                      kMaxAuthorUnits);
        const QString emoji = m_services.store.sourceTypeEmojiBySourceName(sourceName);
        // Maps each author to the emoji of the source types that offered the title. A second
        // source of the same type adds nothing, while one of another type appends its emoji.
        fnd::Dict authors = ensuredDict(book, bookkey::kDifAuthor);
        const QString marks = authors.value(author).toString();
        if (!marks.contains(emoji)) authors.set(author, marks + emoji);
    }
    return {};
}

void BookSourceManager::endSource(const fnd::Value &found, fnd::Dict userInfo)
{
    const QString sourceName = userInfo.value(QStringLiteral("querySourceName")).toString();
    const QString bookKey = userInfo.value(QStringLiteral("bookKey")).toString();
    fnd::Dict book = userInfo.value(QStringLiteral("queryBook")).dict();
    fnd::Dict pending = userInfo.value(QStringLiteral("queryingSourceNameList")).dict();
    const qint64 pageIndex =
        ParserParams{userInfo.value(QStringLiteral("parserParams")).dict()}.pageIndex();

    // Must come before the test for an empty table. Sources not yet sent to are still listed, so
    // the table cannot run empty while sends are outstanding.
    pending.remove(sourceName);
    // The last reply of a replaced search finds its own table empty but its ticket stale, and so
    // leaves the newer search under the same key alone.
    if (pending.isEmpty() && m_sender.isCurrent(userInfo)) {
        m_searching.remove(bookKey);
        m_sender.stop(ReplyTicket::of(userInfo));
    }
    // An error on page 1 or 2 counts as a failure, so the source may be asked again. On page 3 the
    // source is recorded as lacking the book.
    if (found.isNil())
        addFailOrEmptySource(sourceName, book,
                             pageIndex < kMaxPages && QueryUserInfo{userInfo}.has("netError"));
    else
        addSuccessSource(sourceName, found, book);
    // Reports the book once its last source has answered and none of the sources known to have it
    // can list chapters. The result must be recorded first, because hasReadableSource reads it
    // from the record.
    if (pending.isEmpty() && !hasReadableSource(book) && m_services.event)
        m_services.event(m_umKeyNoneSource, fnd::Dict{{m_umKeySubNoneSource, bookKey}});

    // The shelf may hold a different record of the same book. When it is the very same one, the
    // result is already in it.
    const fnd::Value shelved = m_services.shelf.getBookByBookKey(bookKey);
    if (shelved.isDict() && !shelved.dict().same(book))
        addSuccessSource(sourceName, found, shelved.dict());
    fnd::NotificationCenter::defaultCenter().post(kSearchBookSourceResponse, fnd::Value(),
                                                  userInfo);
}

bool BookSourceManager::hasReadableSource(const fnd::Dict &book) const
{
    for (const QString &name : book.value(bookkey::kSourceIL).dict().keys()) {
        const fnd::Value model = m_services.store.modelByName(name);
        if (QueryConfig::existConfig(
                booksource::config(model, QString::fromLatin1(booksource::kChapterList))))
            return true;
    }
    return false;
}

// Keeps a source in one state for a book. Having or lacking the book is final for this method,
// while a failure can still turn into either.
void BookSourceManager::addFailOrEmptySource(const QString &sourceName, fnd::Dict book, bool fail)
{
    if (book.value(bookkey::kSourceIL).dict().contains(sourceName) ||
        book.value(bookkey::kSourceILE).dict().contains(sourceName))
        return;
    // For a source that lacks the book the entry stays empty, as takesSource only checks that the
    // name is there. For a failed source it carries the counter.
    fnd::Dict entry = ensuredDict(
        ensuredDict(book, fail ? bookkey::kSourceILF : bookkey::kSourceILE), sourceName);
    if (!fail) {
        book.value(bookkey::kSourceILF).dict().remove(sourceName);
        return;
    }
    // Failures while offline say nothing about the source.
    if (m_services.device.networkEnable())
        entry.set(bookkey::kACount, entry.value(bookkey::kACount).toInt() + 1);
}
