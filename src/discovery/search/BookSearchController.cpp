/*
 * Searches one word across many sources and merges the answers into a single book list.
 * searchWord() resets the state of the sources, each load-more pass sends one page request per
 * source that has pages left, and replies are merged as they arrive until no source is busy. The
 * dictionaries of the sources are shared handles: m_arrSearchItems, m_dicSearchItems and
 * m_pagingItems refer to the same ones, so a change of "pageIndex" or "inSearch" is seen through
 * all of them. Whatever ends a request has to clear "inSearch" and lead to finishPassIfIdle(), or
 * the pass never counts as finished.
 */
#include "discovery/search/BookSearchController.h"

#include "core/analytics/LCUmengManager.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/ScreenPool.h"
#include "engine/query/BookQueryManager.h"
#include "engine/network/LPNetWork1.h"
#include "engine/records/ScreenQuery.h"
#include "engine/source/BookSourceManagerBase.h"
#include "platform/foundation/clock.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/views/image.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/EmptyStateView.h"

#include <algorithm>
#include <QPointer>

using discovery::DiscoveryServices;
using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

bool networkEnable()
{
    return ui::UiServices::current().device->networkEnable();
}

} // namespace

BookSearchController *BookSearchController::create()
{
    return discovery::ScreenPool<BookSearchController>::take();
}

void BookSearchController::reuseClear(bool all)
{
    discovery::ScreenPool<BookSearchController>::clear(all);
}

QList<BookSearchController *> BookSearchController::reusePool()
{
    const std::vector<BookSearchController *> screens =
        discovery::ScreenPool<BookSearchController>::list();
    return QList<BookSearchController *>(screens.begin(), screens.end());
}

Dict BookSearchController::dicAllBookList()
{
    return m_dicAllBookList;
}

// Sending is stopped before the paging state is dropped. The note is cleared ahead of the early
// return, because it can stand on a list without books; the rest concerns the rows and their
// footer.
void BookSearchController::reuseReset()
{
    BookSearchVCBase2::reuseReset();
    m_sender.stopAll();
    m_pagingItems.clear();
    clearEndNote();
    if (m_dicAllBookList.isEmpty()) return;
    setArrBaseData(Value());
    m_dicAllBookList = Dict();
    tableView()->reloadData();
    if (kit::RefreshAutoFooter *footer = tableView()->refreshFooter()) {
        if (footer->isRefreshing()) footer->endRefreshing();
        footer->setHidden(true);
    }
}

// True means that a search was started, not that something was found. The tests for sources and
// network come before the old results are cleared, so a search refused by them leaves the list as
// it was.
bool BookSearchController::searchWord(const QString &word)
{
    if (!BookSearchVCBase2::searchWord(word)) return false;
    // A repeated search asks the sites the store has now, not those of the last list.
    if (!m_dicSearchItems.isEmpty() && searchListStale()) buildSearchList();
    if (m_dicSearchItems.isEmpty()) return false;
    if (!networkEnable()) {
        LCInterfaceTool::sharedInstance().showHudTextDetailView(
            QStringLiteral("无网络连接"), QStringLiteral("请打开网络或前往‘设置’开启网络访问权限"),
            view());
        return false;
    }
    m_lastSearchTime = fnd::Clock::current().now();
    // Also ends the standing of requests already out: handleSearchReply() asks
    // m_sender.isCurrent() and drops their replies.
    m_sender.stopAll();
    clearEndNote();
    setArrBaseData(Value());
    m_dicAllBookList = Dict();
    tableView()->reloadData();
    // Every source of the list is paged for the word, as the bar and the history show it.
    m_pagingWord = searchedWord();
    m_pagingItems.clear();
    for (const Value &item : m_arrSearchItems) {
        Dict d = item.dict();
        m_pagingItems.append(d);
        // Paging adds one before it sends, so starting at 0 makes the first request page 1.
        // Setting the values after the append still reaches m_pagingItems, as both refer to one
        // dictionary.
        d.set(QStringLiteral("pageIndex"), 0);
        d.set(QStringLiteral("list"), Array());
        d.set(QStringLiteral("inSearch"), false);
    }
    kit::RefreshAutoFooter *footer = tableView()->refreshFooter();
    // If a pass of the previous word was under way, its refreshing footer is kept and the two load
    // steps are called directly, in the order the second depends on. Otherwise a footer is created
    // and set going.
    if (footer && footer->isRefreshing()) {
        refreshControl_onLoadMorePageNoDelay();
        refreshControl_onLoadMorePage();
    } else {
        refreshControl_createLoadMoreControl();
        refreshControl_manualLoadMoreData();
    }
    return true;
}

void BookSearchController::refreshControl_onLoadMorePageNoDelay()
{
    if (!inSearchView()->isAnimating()) inSearchView()->startAnimating();
    // Has to happen before the pass starts: refreshControl_onLoadMorePage() refuses its sends
    // while this flag is set, and replies are ignored while the table has a header view.
    m_tableHeaderViewVisible = false;
    tableView()->setTableHeaderView(nullptr);
    tableView()->reloadData();
    BookSearchVCBase2::refreshControl_onLoadMorePageNoDelay();
}

// Builds one pass with the next page of each source that has more and is not waiting for a reply.
// A source at page 2 with 40 records is asked for page 3 with a count of 40.
void BookSearchController::refreshControl_onLoadMorePage()
{
    PacedSender::Pass pass;
    std::vector<std::pair<Dict, qint64>> pages; // the item and the page of each send
    for (const Value &value : m_arrSearchItems) {
        Dict item = value.dict();
        if (!hasMorePages(item) || item.value(QStringLiteral("inSearch")).toBool()) continue;
        // Marked and counted up before anything is sent, so another pass started meanwhile cannot
        // ask for the same page. Sends that do not happen are undone by handBack().
        item.set(QStringLiteral("inSearch"), true);
        const qint64 count = item.value(QStringLiteral("list")).array().size();
        const qint64 page = item.value(QStringLiteral("pageIndex")).toInt() + 1;
        item.set(QStringLiteral("pageIndex"), page);
        Dict userInfo = ScreenQuery::userInfo(LPNetWorkDelegate::targetValue(this, this),
                                              ScreenQuery::searchPage(m_pagingWord, page, count));
        userInfo.set(QStringLiteral("querySourceName"), item.value(QStringLiteral("sourceName")));
        // The two lists must grow together: ready() uses the index of a send to find its source
        // and page.
        pass.sends.push_back({item.value(QStringLiteral("searchBook")).dict(), userInfo});
        pages.emplace_back(item, page);
    }
    pass.pause = [](int) { return kSendPause; };
    QPointer<BookSearchController> self(this);
    // Consulted for a send at its turn, when the screen may have gone, been hidden or turned to
    // its header view. The page is then handed back, which works without the screen because the
    // captured dictionaries are enough.
    pass.ready = [self, pages](int index, PacedSender::Send &) {
        if (self && self->viewVisible() && !self->m_tableHeaderViewVisible) return true;
        handBack(pages[size_t(index)].first, pages[size_t(index)].second);
        return false;
    };
    // A pass that sent nothing gets no reply: its footer is ended here.
    pass.done = [self](int sent) {
        if (self && sent == 0) self->finishPassIfIdle(false);
    };
    m_sender.start(*DiscoveryServices::current().engine, std::move(pass));
}

// Undoes one unsent page: a source at page 3 returns to 2 and is free, so the next pass asks for 3
// again. If its page number has changed since, as after a new search set it to 0, it is left
// alone.
void BookSearchController::handBack(Dict item, qint64 pageIndex)
{
    if (item.value(QStringLiteral("pageIndex")).toInt() == pageIndex) {
        item.set(QStringLiteral("pageIndex"), pageIndex - 1);
        item.set(QStringLiteral("inSearch"), false);
    }
}

void BookSearchController::lpNetWorkDelegateQueryFinish(const Value &response, const Dict &config,
                                                        const Dict &userInfo)
{
    BookSearchVCBase2::lpNetWorkDelegateQueryFinish(response, config, userInfo);
    // Replies to other actions end with the base class; only book searches are merged into this
    // list.
    if (config.value(QStringLiteral("actionID")).toString() != QLatin1String("searchBook")) return;
    if (tableView()->tableHeaderView()) return;
    handleSearchReply(response, userInfo);
}

void BookSearchController::handleSearchReply(const Value &response, const Dict &userInfo)
{
    const QString sourceName = QueryReply{userInfo}.querySourceName();
    const Value itemValue = m_dicSearchItems.value(sourceName);
    // The source may have left the list since it was asked, when the search list was built again.
    if (!itemValue.isDict()) return;
    Dict item = itemValue.dict();
    const ParserParams params = QueryReply{userInfo}.sentParams();
    // A reply of an earlier word, or of a page handed back or asked again, is stale.
    if (!m_sender.isCurrent(userInfo) ||
        item.value(QStringLiteral("pageIndex")).toInt() != params.pageIndex())
        return;
    // Cleared before finishPassIfIdle() below, which would otherwise still count this source as
    // busy.
    item.set(QStringLiteral("inSearch"), false);
    bool added = false;
    if (response.isNothing()) {
        // A site that could not be asked is named with why, not counted among the sites that
        // found nothing: the network failed, or the request was never sent (a source without
        // a usable address, a request script that failed), which leaves no "success" mark.
        QString why = userInfo.value(QStringLiteral("netError")).toString();
        // A network error takes precedence. The configuration error is read only when the
        // "success" mark is missing as well.
        if (why.isEmpty() && !userInfo.contains(QStringLiteral("success")))
            why = userInfo.value(QStringLiteral("configError")).toString();
        if (!why.isEmpty()) {
            // The list names the site with a retry of the whole word; paging on would only
            // ask it again behind the user's back.
            endPages(item);
            // Reported only while the device has a network, so being offline is not held against
            // the source.
            if (networkEnable()) feedBackFailSourceNameTmp(sourceName);
            // A site is listed once, with the first reason it gave.
            const bool known = std::any_of(m_failedSites.begin(), m_failedSites.end(),
                                           [&](const auto &f) { return f.first == sourceName; });
            if (!known) m_failedSites.append({sourceName, why.trimmed()});
        } else {
            // No reason was given, so the source simply has nothing further: its paging ends
            // without a mention in the note.
            endPages(item);
        }
    } else {
        const Array records = response["list"].array();
        Array list = item.value(QStringLiteral("list")).array();
        // Counts the records as received, including those filtered out or already listed, since
        // the comparison with the source's own total needs the raw number. The array is shared
        // with the source's entry, so the next request's count includes them.
        list.appendAll(records);
        qint64 filtered = 0;
        added = mergeRecords(records, m_pagingWord, sourceName, &filtered);
        // The first hint present decides: "more", then "total", then "maxPage". With a total of
        // 45, 40 records mean another page and 45 mean the end; with a maxPage of 3, page 3 is the
        // last. Without a hint the source goes on being asked until a later reply ends it.
        bool more = true;
        if (response["more"].isNothing() == false)
            more = response["more"].toBool();
        else if (!response["total"].isNothing())
            more = response["total"].toInt() > list.size();
        else if (!response["maxPage"].isNothing())
            more = response["maxPage"].toInt() > params.pageIndex();
        if (filtered > 0 && m_showFilterTip && viewVisible()) {
            kit::View *hudView = navigationController() ? navigationController()->view() : view();
            LCInterfaceTool::sharedInstance().showHudText(
                QStringLiteral("此次过滤了%1本书").arg(filtered), sourceName, 2, hudView, 1000, 0);
        }
        if (!more) endPages(item);
    }
    finishPassIfIdle(added);
}

// Returns whether at least one new row was added; a record that merely adds a source to a listed
// book does not count. The filtered number is added to, so the caller has to start it at 0.
bool BookSearchController::mergeRecords(const Array &records, const QString &word,
                                        const QString &sourceName, qint64 *filtered)
{
    const DiscoveryServices &services = DiscoveryServices::current();
    const Value forbidden = services.app->forbidBookkeys();
    bool added = false;
    for (const Value &recordValue : records) {
        if (!recordValue.isDict()) continue;
        Dict record = recordValue.dict();
        const QString key = services.app->getBookKey(record).toString();
        // The key is what makes records of different sources one book; without it a record cannot
        // be merged.
        if (key.isEmpty()) continue;
        if (forbidden.isDict() && forbidden.dict().contains(key)) continue;
        if (m_nFilterResultType >= 1) {
            const QString name = record.value(QStringLiteral("bookName")).toString();
            const Value author = record.value(QStringLiteral("author"));
            // Type 1 accepts the word anywhere in the name or author, higher types only an exact
            // match, and types below 1 skip the test. For 三体, the name 三体全集 passes type 1 but not
            // type 2. A record refused here does not add its source to a listed book either.
            bool pass = name == word || (author.isText() && author.toString() == word);
            if (!pass && m_nFilterResultType == 1)
                pass = name.contains(word) || (author.isText() && author.toString().contains(word));
            if (!pass) {
                ++*filtered;
                continue;
            }
        }
        Value book = m_dicAllBookList.value(key);
        if (!book.isDict()) {
            // A book already on the shelf is shown with its shelf entry in place of the search
            // record.
            book = services.shelf ? services.shelf->getBookByBookKey(key) : Value();
            if (!book.isDict()) book = record;
            arrBaseData().array().append(book);
            // The row and the dictionary hold the same book, so sources added later through the
            // key also reach the row.
            m_dicAllBookList.set(key, book);
            added = true;
        }
        // Done for new and known books alike, which is how one row collects the sources that found
        // it.
        services.merger->addSuccessSource(sourceName, record, book.dict());
    }
    return added;
}

// Membership in m_pagingItems is the whole record of having more pages. searchWord() enters the
// sources, endPages() removes one, and nothing puts it back before the next search.
bool BookSearchController::hasMorePages(const Dict &item) const
{
    return std::any_of(m_pagingItems.begin(), m_pagingItems.end(),
                       [&](const Dict &paged) { return paged.same(item); });
}

void BookSearchController::endPages(const Dict &item)
{
    m_pagingItems.removeIf([&](const Dict &paged) { return paged.same(item); });
}

// Runs after each accepted reply and after a pass that sent nothing. While another source is busy
// it only reloads, and only if rows were added, so early results show without waiting for slow
// sites.
void BookSearchController::finishPassIfIdle(bool added)
{
    bool anyMore = false;
    bool anyBusy = false;
    for (const Value &item : m_arrSearchItems) {
        anyMore = anyMore || hasMorePages(item.dict());
        anyBusy = anyBusy || item["inSearch"].toBool();
    }
    if (anyBusy) {
        if (added) refreshControlResult_successLoad_reload(true, anyMore);
        return;
    }
    inSearchView()->stopAnimating();
    kit::RefreshAutoFooter *footer = tableView()->refreshFooter();
    const bool empty = arrBaseData().array().isEmpty();
    // Failures take precedence over "nothing found", since an empty list proves little when some
    // sites could not be asked. Whether the footer is refreshing must be read before the result
    // call below ends the load.
    if (!m_failedSites.isEmpty())
        showFailures();
    else if (empty && footer && footer->isRefreshing())
        showNothingFound();
    refreshControlResult_successLoad_reload(true, anyMore);
    // Under a note and no books the footer's "nothing more" would only repeat or contradict it.
    if (m_endNote && empty && footer) footer->setHidden(true);
}

void BookSearchController::showNothingFound()
{
    // Without a network an empty list says nothing about the word, so a passing message is shown
    // and no note is left.
    if (!networkEnable()) {
        LCInterfaceTool::sharedInstance().showHudTextDetailView(
            QStringLiteral("无网络连接"), QStringLiteral("请打开网络或前往‘设置’开启网络访问权限"),
            view());
        return;
    }
    // The list says it, and for which word, until the next search.
    const bool filterSet = m_nFilterResultType >= 1 || m_filterSourceType.isNonEmptyText();
    showEndNote(new ui::EmptyStateView(
        kit::icons::Magnify, QStringLiteral("没有找到“%1”相关的书").arg(m_pagingWord),
        filterSet ? QStringLiteral("更改筛选规则试试?") : QStringLiteral("换个书名或作者试试"),
        {}));
}

void BookSearchController::showFailures()
{
    // Sites that could not be asked are not sites that found nothing: name them and why.
    constexpr qsizetype kNamed = 3;
    QStringList lines;
    for (qsizetype i = 0; i < std::min(kNamed, m_failedSites.size()); ++i)
        lines << QStringLiteral("%1：%2").arg(m_failedSites[i].first, m_failedSites[i].second);
    // The number is the total, not the remainder: with 5 failures, three are named and the last
    // line says 5.
    if (m_failedSites.size() > kNamed)
        lines << QStringLiteral("…等%1个站点").arg(m_failedSites.size());
    const qsizetype failed = m_failedSites.size();
    const bool empty = arrBaseData().array().isEmpty();
    // Three cases: as many failures as sources means the search as a whole failed; some failures
    // and no books says both; some failures beside books gives just their number.
    const QString title = failed >= m_arrSearchItems.size() ? QStringLiteral("搜索失败")
                          : empty ? QStringLiteral("没有找到相关书籍，%1个站点搜索失败").arg(failed)
                                  : QStringLiteral("%1个站点搜索失败").arg(failed);
    // Retry starts the whole word again, because failed sources have left m_pagingItems and
    // further paging would pass them by. It uses the word that was searched, not what the bar
    // holds by then.
    QPointer<BookSearchController> self(this);
    showEndNote(new ui::EmptyStateView(kit::icons::AlertCircleOutline, title, lines.join(u'\n'),
                                       {{QStringLiteral("重试"), [self] {
                                             if (self) self->searchWord(self->m_pagingWord);
                                         }}}));
}

void BookSearchController::showEndNote(ui::EmptyStateView *view)
{
    view->setAutoresizingMask(kit::FlexibleWidth);
    kit::TableView *table = tableView();
    const double width = table->bounds().width();
    const bool empty = arrBaseData().array().isEmpty();
    // Alone on the list it takes the list's height, so it stands in the middle.
    const double height = empty ? std::max(view->fittingHeight(width),
                                           table->bounds().height() - table->contentInset().top)
                                : view->fittingHeight(width);
    view->setFrame(QRectF(0, 0, width, height));
    table->setTableFooterView(view);
    m_endNote = view;
}

void BookSearchController::clearEndNote()
{
    // Cleared even when no note stands: a search can be restarted after a site failed but before
    // the pass finished and showed it.
    m_failedSites.clear();
    if (!m_endNote) return;
    // An empty footer, as the list had before: no separators under the last row.
    tableView()->setTableFooterView(new kit::View);
}

ui::EmptyStateView *BookSearchController::endNote() const
{
    return m_endNote;
}

void BookSearchController::searchBarTextDidBeginEditing()
{
    BookSearchVCBase2::searchBarTextDidBeginEditing();
    // The history and related words stand in for the list; so does the note under it.
    if (m_endNote) m_endNote->setHidden(true);
}

// Reports a source once while its name stays in the dictionary, however often it fails; the stored
// value is unused.
void BookSearchController::feedBackFailSourceNameTmp(const QString &name)
{
    if (m_dicFailSourceNameTmp.contains(name)) return;
    m_dicFailSourceNameTmp.set(name, QString());
    LCUmengManager::sharedInstance().eventLabel(QStringLiteral("failSourceName"), name);
}
