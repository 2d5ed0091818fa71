/*
 * Applies per-action rules to a reply, with actionID from the config choosing the branch in both
 * the check and the format hook. The check hook does more than test: accepting a chapter's text
 * can also mark that chapter as cached, and accepting a catalogue also passes its news on to the
 * book record. Catalogue news is worked out on the calling thread, and only the finished result
 * crosses to the main thread. Formatting goes to m_formatter, to LPNetWork2, or, for a book's
 * detail, through LPNetWork2 first and then m_formatter.
 */
#include "engine/query/BookQueryManager.h"

#include "core/constants/AppConfig.h"
#include "engine/parser/DomModelParser.h"
#include "engine/query/CatalogueBookkeeping.h"
#include "engine/query/MainThreadEdit.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "storage/database/BookDbManager.h"

// The pipeline's hooks: what the shared engine sends, how long it keeps replies, which
// replies it accepts, and how it tidies them before delivery. They run on the queries'
// worker threads.

namespace {

const QString kList = QStringLiteral("list");

bool isAction(const QString &actionID, const char *name)
{
    return actionID == QLatin1String(name);
}

// A list reply: a dictionary whose "list" is a non-empty array with dictionaries at both ends.
bool isUsableList(const fnd::Value &response)
{
    const fnd::Array list = response[kList].array();
    return response.isDict() && response[kList].isArray() && !list.isEmpty() &&
           list.first().isDict() && list.last().isDict();
}

} // namespace

fnd::Value BookQueryManager::getDefaultHttpHeaders()
{
    return m_useHttpHeader;
}

// One shared parser serves every action; the argument is ignored.
LPNetWorkParser *BookQueryManager::getParser(const QString &)
{
    return &DomModelParser::sharedInstance();
}

qint64 BookQueryManager::getCacheTime(const QString &actionID)
{
    return m_dicCacheTime.value(actionID).toInt();
}

bool BookQueryManager::checkCallBackResponse(const fnd::Value &response, const fnd::Dict &config,
                                             fnd::Dict userInfo)
{
    const QString actionID = config.value(QStringLiteral("actionID")).toString();
    // Chapter text is tested before the list rule because its reply may be bare text, which could
    // never pass as a list.
    if (isAction(actionID, booksource::kChapterContent))
        return checkChapterText(response, userInfo);
    // Actions outside the set need no "list". A detail must still be a dictionary, related words
    // may be a bare array or a dictionary holding one, and any other action is accepted whatever
    // it sent.
    if (!m_dicCheckDicAndListActionID.contains(actionID)) {
        if (isAction(actionID, booksource::kBookDetail)) return response.isDict();
        if (isAction(actionID, booksource::kRelatedWord))
            return response.isArray() || (response.isDict() && response[kList].isArray());
        return true;
    }
    if (!isUsableList(response)) return false;
    // Recording has to follow the list test, since it reads the last entry. A catalogue turned
    // down above leaves the book record untouched.
    if (isAction(actionID, booksource::kChapterList)) recordCatalogue(response.dict(), userInfo);
    return true;
}

bool BookQueryManager::checkChapterText(const fnd::Value &response, const fnd::Dict &userInfo)
{
    // A dictionary reply carries the text under "content"; any other reply is taken as the text
    // itself.
    const fnd::Value text = response.isDict() ? response[QStringLiteral("content")] : response;
    // Leaving here on empty text keeps a chapter without content from being marked as cached
    // below.
    if (!text.isNonEmptyText()) return false;
    // The chapter's text is in the reply cache of the book's folder now; local books keep
    // theirs in files of their own, and only text is read from this cache.
    const QString source = userInfo.value(QStringLiteral("querySourceName")).toString();
    if (booksource::isLocalSourceName(source) ||
        m_services.store.sourceTypeBySourceName(source) != u"text")
        return true;
    const QString title =
        userInfo
            .value(QStringLiteral(
                "parserParams"))[QStringLiteral("queryInfo")][QStringLiteral("title")]
            .toString();
    const qint64 index = userInfo.value(QStringLiteral("cpIndex")).toInt();
    const QString bookKey = userInfo.value(QStringLiteral("bookKey")).toString();
    // The mark is found again by the same four values, so title, index, book key and source must
    // match between the test and the call that sets it. A chapter already marked is not written
    // again.
    if (!m_services.books.isCpCached(title, index, bookKey, source))
        m_services.books.setCpCached(title, index, bookKey, source);
    return true;
}

void BookQueryManager::recordCatalogue(const fnd::Dict &reply, const fnd::Dict &userInfo)
{
    const auto news = CatalogueNews::fromReply(reply, userInfo, m_services.app.bookInfoCharSet(),
                                               fnd::Clock::current().now());
    const fnd::Value book = userInfo.value(QStringLiteral("queryBook"));
    // Without a titled last entry, or without a book dictionary in the query, there is nothing to
    // record; the reply itself is still accepted.
    if (!news || !book.isDict()) return;
    bookquery::editOnMainThread(
        [news = *news, book = book.dict(),
         source = userInfo.value(QStringLiteral("querySourceName")).toString()] {
            // The lambda holds its own copy of the news, because the worker's locals may be gone
            // by the time it runs.
            news.recordInto(book, source);
        });
}

fnd::Value BookQueryManager::formatCallBackResponse(const fnd::Value &response,
                                                    const fnd::Dict &config, fnd::Dict userInfo)
{
    const QString actionID = config.value(QStringLiteral("actionID")).toString();
    if (isAction(actionID, booksource::kChapterContent))
        return m_formatter.chapterText(response, userInfo);
    if (isAction(actionID, booksource::kChapterList)) {
        // The formatter's call yields no value used here: the response passed in is what gets
        // delivered, and the general formatting below is skipped.
        m_formatter.chapterList(response, userInfo);
        return response;
    }
    if (isAction(actionID, booksource::kBookWorld)) {
        m_formatter.bookWorld(response, config, userInfo);
        return response;
    }
    if (isAction(actionID, booksource::kRelatedWord)) return ReplyFormatter::relatedWords(response);
    const fnd::Value formatted = LPNetWork2::formatCallBackResponse(response, config, userInfo);
    // The merge takes the formatted detail, not the raw reply, so it has to come after the general
    // formatting.
    if (isAction(actionID, booksource::kBookDetail)) m_formatter.mergeDetail(formatted, userInfo);
    return formatted;
}
