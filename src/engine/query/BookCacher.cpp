/*
 * Works through a stretch of a book's catalogue, asking for a chapter only after the one before
 * has answered or failed. cacheBook() sets up the run and cacheNextFile() moves past stored
 * chapters until it must ask for one; the reply reaches lpNetWorkDelegateQueryFinish(), which
 * counts it and calls cacheNextFile() again. A non-empty m_bookKey marks an active run. Ending a
 * run also drops the delegate, so the owner sets it again before the next.
 */
#include "engine/query/BookCacher.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "engine/network/NetworkHud.h"
#include "engine/query/BookQueryManager.h"
#include "storage/database/BookDbManager.h"
#include "storage/shelf/BookKeys.h"

namespace {

// Carries the chapter's index out with the query and back with its reply, so that a late reply can
// be told from the awaited one.
const QString kCurCacheIndex = QStringLiteral("dCurCacheIndex");

// Any stored reply, however old: a chapter's text does not change.
constexpr int kAnyStoredReply = int(CachePolicy::AnyStored);

} // namespace

BookCacher::BookCacher()
    : BookCacher(Services{AppConfig::sharedInstance(),
                          BookDbManager::sharedInstance(),
                          LCDeviceInfoManager::sharedInstance(),
                          BookQueryManager::sharedInstance(),
                          {}})
{
}

BookCacher::BookCacher(const Services &services) : m_services(services)
{
    if (!m_services.notice) {
        BookQueryManager *query = &m_services.query;
        m_services.notice = [query](const QString &title, const QString &detail) {
            query->hud()->showNotice(title, detail);
        };
    }
}

BookCacher::~BookCacher() = default;

void BookCacher::cacheBook(fnd::Dict book, const fnd::Array &catalog, qint64 beginIndex,
                           qint64 cacheCount)
{
    if (!m_bookKey.isEmpty()) return;
    const QString bookKey = m_services.app.getBookKey(book).toString();
    const qint64 count = catalog.size();
    if (bookKey.isEmpty() || count == 0) {
        stop(true);
        return;
    }
    m_book = book;
    m_catalog = catalog;
    m_bookKey = bookKey;
    m_sourceName = book.value(bookkey::kUseSName).toString();
    m_storedIds = m_services.books.allCpCachedIdByBookKey(m_bookKey, m_sourceName).dict();

    // With 120 entries, a beginIndex of 500 starts at 119; a beginIndex of 100 with a cacheCount
    // of 50 starts at 100 and is cut to 20.
    const qint64 start = qBound(qint64(0), beginIndex, count - 1);
    // "All chapters" comes as the largest count: compared, never added, so it cannot overflow.
    m_needCacheCount = cacheCount > count - start ? count - start : qMax(cacheCount, qint64(0));
    m_cacheFailCount = 0;
    m_progressCount = 0;
    // One before the first chapter, because cacheNextFile() steps forward before it looks.
    m_curIndex = start - 1;
    cacheNextFile();
}

void BookCacher::cacheNextFile()
{
    ++m_curIndex;
    while (m_curIndex < m_catalog.size() && m_progressCount < m_needCacheCount) {
        const fnd::Value entry = m_catalog.at(m_curIndex);
        const QString id = m_services.books.getCpCachedIdBySourceName(
            m_sourceName, entry[QStringLiteral("title")].toString(), m_curIndex);
        // A stored chapter counts as progress without telling the delegate, so m_needCacheCount
        // measures chapters covered, not downloads.
        if (m_storedIds.contains(id)) {
            ++m_progressCount;
            ++m_curIndex;
            continue;
        }
        if (m_delegate) m_delegate->BookCacherDelegateUpdateProgress();
        if (m_bookKey.isEmpty()) return; // the owner stopped the run when it heard of this chapter
        const QString refused = m_services.query.queryCpFileByBook(
            m_book, entry, m_curIndex,
            fnd::Dict{{kCurCacheIndex, m_curIndex}, {"callback_dontFormatResponse", QString()}},
            LPNetWorkDelegate::targetValue(this, &m_context), kAnyStoredReply);
        if (refused.isEmpty()) return; // the reply goes on
        // A chapter whose query cannot start would never answer: it fails, and the run
        // goes on rather than waiting for ever.
        ++m_progressCount;
        ++m_cacheFailCount;
        ++m_curIndex;
    }
    stop(true);
}

void BookCacher::lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                              const fnd::Dict &userInfo)
{
    // Replies of an ended or earlier run are dropped: after a restart at chapter 40, a late one
    // carrying index 12 must not advance the run.
    if (m_bookKey.isEmpty() || userInfo.value(QStringLiteral("bookKey")).toString() != m_bookKey ||
        userInfo.value(QStringLiteral("querySourceName")).toString() !=
            m_book.value(bookkey::kUseSName).toString() ||
        userInfo.value(kCurCacheIndex).toInt() != m_curIndex)
        return;
    ++m_progressCount;
    if (response.isNil()) {
        ++m_cacheFailCount;
        // A failed chapter is passed over while there is a network; without one the run ends as
        // unfinished instead of failing chapter by chapter.
        if (!m_services.device.networkEnable()) {
            m_services.notice(QStringLiteral("缓存失败"), QStringLiteral("无网络连接"));
            stop(false);
            return;
        }
    }
    cacheNextFile();
}

void BookCacher::stop(bool finished)
{
    // The delegate hears first, while bookKey() and the counts still describe the run; reset()
    // then clears the key.
    if (m_delegate) m_delegate->BookCacherDelegateStop(finished);
    reset();
}

void BookCacher::reset()
{
    m_delegate = nullptr;
    m_bookKey.clear();
    m_book = fnd::Dict();
    m_catalog = fnd::Array();
    m_storedIds = fnd::Dict();
    m_needCacheCount = 0;
}
