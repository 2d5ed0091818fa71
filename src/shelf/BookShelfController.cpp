/*
 * Drives a catalogue refresh from choosing the books to closing the header.
 * refreshControl_onLoadFirstPageNoDelay() stamps the time and redraws,
 * refreshControl_onLoadFirstPage() hops to the main thread, startPass() picks the due books and
 * sendNext() sends one query per timer tick. Two collections carry the state: dicUpdatingBook()
 * keeps a chosen book until its answer or refusal, while m_pending holds the keys still unsent, so
 * the first can outlive the second. The refresh ends when updateLoadingStatus() finds
 * dicUpdatingBook() empty, so a path that drops the last book has to lead there.
 */
#include "shelf/BookShelfController.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/network/LPNetWork1.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/refresh_control.h"
#include "shelf/ShelfServices.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

#include <QPointer>

namespace {

constexpr double kQueryPause = 0.3;
constexpr qint64 kOtherSourceInterval = 36000;
const QString kLastUpdate = QStringLiteral("bs_lUTime");

} // namespace

// The setting decides: 1 or more is the least age of the last refresh (with 600, an age of 700
// refreshes and 600 does not), a negative value refreshes on the first showing only, and 0 never
// does.
void BookShelfController::viewDidAppear(bool animated)
{
    BookShelfVCBase2::viewDidAppear(animated);
    const ShelfServices &s = ShelfServices::current();
    if (!ui::UiServices::current().device->networkEnable()) return;
    const qint64 n =
        ui::UiServices::current().settings->integerForKey(QStringLiteral("bs_updateType"));
    const double last = s.defaults->doubleValue(kLastUpdate);
    if ((n >= 1 && lastestTimeStamp() - last > double(n)) || (n < 0 && firstShow()))
        refreshControl_manualRefreshData();
    ui::AppHost *host = ui::UiServices::current().host;
    // Reached only with a network, because the check above returns first.
    if (!firstShow() && host) host->startAutoBackups();
}

void BookShelfController::refreshControl_onLoadFirstPageNoDelay()
{
    const ShelfServices &s = ShelfServices::current();
    setSimulateAllUpdating(true);
    setLastestTimeStamp(LCCommonTool::sharedInstance().getLastestTimeStamp());
    // Stored as the refresh begins, so a pass whose queries fail still counts as the last refresh.
    s.defaults->set(kLastUpdate, lastestTimeStamp());
    if (firstShow()) s.defaults->synchronize();
    reloadData();
    BookShelfVCBase2::refreshControl_onLoadFirstPageNoDelay();
}

void BookShelfController::refreshControl_onLoadFirstPage()
{
    // Scheduled on the global queue by the refresh base; the shelf's records belong to the
    // main thread, so the pass starts there.
    fnd::dispatch::async(fnd::dispatch::Queue::Main, [self = QPointer<BookShelfController>(this)] {
        if (self) self->startPass();
    });
}

bool BookShelfController::isDue(const fnd::Dict &book, double now, qint64 interval) const
{
    const ShelfServices &s = ShelfServices::current();
    const fnd::Value sources = book.value(bookkey::kSourceIL);
    const QString use = BookRecord{book}.useSName();
    if (!sources.isDict() || use.isEmpty() || BookRecord{book}.updatesStopped() ||
        use.startsWith(QLatin1String("localSource")))
        return false;
    // A source with no chapterList configuration has no catalogue to query, so its books are never
    // chosen.
    if (!LPNetWork1::existConfig(s.store->modelByName(use)[QStringLiteral("chapterList")]))
        return false;
    // The check time is kept per source, so a book moved to another source is judged by that
    // source's own time.
    const double checked = sources[use][bookkey::kQCTime].toDouble();
    // Text sources follow the caller's interval, others the fixed one. With an interval of 600, a
    // text book checked 700 ago is due, while one from another kind of source waits until more
    // than 36000 have passed.
    const qint64 limit = s.store->sourceTypeBySourceName(use) == QLatin1String("text")
                             ? interval
                             : kOtherSourceInterval;
    return now - checked > double(limit);
}

void BookShelfController::startPass()
{
    const ShelfServices &s = ShelfServices::current();
    setSimulateAllUpdating(false);
    m_arrCatalogUpdateFailName.reset();
    // Outdates the ticket held by a timer of the previous pass, so its sendNext() returns at once
    // and two chains never drain m_pending together.
    m_passes.next();
    // Keys an earlier pass chose but never sent (a pull on the header a list/grid switch
    // made anew) would wait for an answer that never comes: they leave the set and this
    // pass chooses again. Keys already sent stay until their answer arrives.
    for (const QString &key : std::as_const(m_pending))
        dicUpdatingBook().remove(key);
    m_pending.clear();
    const double now = LCCommonTool::sharedInstance().getLastestTimeStamp();
    const qint64 interval = ui::UiServices::current().config->getInteger(
        QStringLiteral("bookShelf_updateInterval"), 600);
    for (const fnd::Value &book : s.shelf->getBooksByGroupKey()) {
        // A book still in dicUpdatingBook() here has a query out from an earlier pass; skipping it
        // avoids asking twice.
        const QString key = s.app->getBookKey(book).toString();
        if (!key.isEmpty() && isDue(book.dict(), now, interval) &&
            !dicUpdatingBook().contains(key)) {
            dicUpdatingBook().set(key, book);
            m_pending.append(key);
        }
    }
    // Shows the starting count, or, when no book was due, ends the refresh straight away.
    updateLoadingStatus(QString());
    if (!m_pending.isEmpty()) {
        const ReplyTicket pass = m_passes.current();
        fnd::dispatch::after(kQueryPause, fnd::dispatch::Queue::Main,
                             [self = QPointer<BookShelfController>(this), pass] {
                                 if (self) self->sendNext(pass);
                             });
    }
}

// Sends one query and books the next tick itself: three due books go out about 0.3, 0.6 and 0.9 s
// after startPass().
void BookShelfController::sendNext(ReplyTicket pass)
{
    if (!m_passes.isCurrent(pass) || m_pending.isEmpty()) return;
    // Once taken from m_pending the key is no longer cleared by a new startPass(); it leaves
    // dicUpdatingBook() through its answer or a refusal.
    const QString key = m_pending.takeFirst();
    const fnd::Value book = dicUpdatingBook().value(key);
    BookQueryManager *engine = ShelfServices::current().engine;
    if (book.isDict() && engine) {
        const QString refused = engine->queryCatalogByBook(
            book.dict(), QString(), fnd::Dict{{"callback_dontFormatResponse", ""}},
            LPNetWorkDelegate::targetValue(this, this), false, 0);
        // A query that cannot start leaves the pass quietly.
        if (!refused.isEmpty()) dicUpdatingBook().remove(key);
    } else {
        dicUpdatingBook().remove(key);
    }
    if (!m_pending.isEmpty()) {
        fnd::dispatch::after(kQueryPause, fnd::dispatch::Queue::Main,
                             [self = QPointer<BookShelfController>(this), pass] {
                                 if (self) self->sendNext(pass);
                             });
    } else if (dicUpdatingBook().isEmpty()) {
        // Needed when the last book was refused or dropped: no answer is left to close the
        // refresh. If others are still out, the last of their answers closes it.
        updateLoadingStatus(QString());
    }
}

void BookShelfController::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                       const fnd::Dict &, const fnd::Dict &userInfo)
{
    // Answers are matched by book key, not by pass, so a late one from an earlier pass still
    // clears its book. The key is removed before the status update so that the count leaves this
    // book out.
    const QString key = userInfo.value(QStringLiteral("bookKey")).toString();
    dicUpdatingBook().remove(key);
    // A nil response is the mark of a failed query; the name goes into the list shown at the end.
    if (response.isNil()) {
        const fnd::Value book = userInfo.value(QStringLiteral("queryBook"));
        if (!m_arrCatalogUpdateFailName) m_arrCatalogUpdateFailName = QStringList();
        m_arrCatalogUpdateFailName->append(
            QStringLiteral("%1(%2)").arg(book[QStringLiteral("bookName")].toString(),
                                         book[QStringLiteral("author")].toString()));
    }
    updateLoadingStatus(key);
}

// An empty bookKey means no single book changed, so the whole list is reloaded; with a key and
// books remaining, only that book's row is.
void BookShelfController::updateLoadingStatus(const QString &bookKey)
{
    if (!fnd::dispatch::isMainThread()) {
        fnd::dispatch::async(fnd::dispatch::Queue::Main,
                             [self = QPointer<BookShelfController>(this), bookKey] {
                                 if (self) self->updateLoadingStatus(bookKey);
                             });
        return;
    }
    const qsizetype count = dicUpdatingBook().size();
    if (count > 0) {
        if (kit::RefreshHeader *header = scrollView() ? scrollView()->refreshHeader() : nullptr)
            header->stateLabel()->setText(QStringLiteral("剩余%1本书...").arg(count));
        if (!bookKey.isEmpty()) {
            reloadByBookKey(bookKey);
            return;
        }
    } else {
        // Nothing is left to wait for. The failed books are listed only while there is a network;
        // without one, the single no-network message replaces the list.
        refreshControlResult_successLoad_reload(false, false);
        LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
        if (ui::UiServices::current().device->networkEnable()) {
            if (m_arrCatalogUpdateFailName && !m_arrCatalogUpdateFailName->isEmpty())
                tool.showHudText(QStringLiteral("更新失败的书本"),
                                 m_arrCatalogUpdateFailName->join(QStringLiteral("丶")), 5, view(),
                                 5000, 0);
        } else {
            tool.showHudText(QStringLiteral("无网络连接"), view());
        }
    }
    reloadData();
}
