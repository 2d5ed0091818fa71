/*
 * Shows a source's paged book list and fills in incomplete rows by background queries. Page
 * replies and row details both arrive in lpNetWorkDelegateQueryFinish, which tells them apart by
 * the configuration's actionID. A new page 1 clears the asked marks and raises the generation;
 * loadBookDetailDelay then takes a snapshot, runPass walks it on the global queue, and finishPass
 * makes room for the next pass. The Control is how the screen stops a running worker, while the
 * marks and m_detailLoading change on the main thread alone.
 */
#include "discovery/lists/BookListCon.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/lists/BookListCellBase.h"
#include "engine/network/LPNetWork1.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookRecord.h"
#include "engine/records/ScreenQuery.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view.h"
#include "ui/bases/UiServices.h"

#include <atomic>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {
const QString kBookDetail = QStringLiteral("bookDetail");
const QString kIdxRow = QStringLiteral("idxRow");
} // namespace

// What the pass's worker may read: set on the main thread, read anywhere.
struct BookListCon::Control
{
    // The screen and the pass share ownership of the Control, so a worker that outlives the screen
    // still reads valid memory.
    std::atomic<bool> visible{false};
    // Goes up with each page 1 taken; a pass with another number holds rows that were replaced.
    std::atomic<quint64> generation{0};
};

// One pass, fixed when it is scheduled.
struct BookListCon::Pass
{
    struct Row
    {
        qint64 row = 0;
        bool asked = false;    // in dicDetailLoaded already
        bool complete = false; // a multi-source book, or one with cover and description
        Dict userInfo;         // the query's user info, with the row dictionary as "queryBook"
    };
    std::vector<Row> rows;
    qint64 rowCount = 0;
    quint64 generation = 0;
    Dict config; // the source's "bookDetail" configuration; empty when unusable
    LPNetWork1 *engine = nullptr;
    std::shared_ptr<Control> control;
    // Becomes null when the screen is destroyed, so blocks posted to the main thread test it
    // before use.
    QPointer<BookListCon> screen;
};

BookListCon::~BookListCon() = default;

void BookListCon::viewDidLoad()
{
    // Made before a load can start, since viewWillAppear and the page replies use it without a
    // null check.
    m_control = std::make_shared<Control>();
    // The base's viewDidLoad builds the filter view from these two values, so they are set before
    // it runs.
    setUseFilterPannel(true);
    setArrFilterModel(m_dicConfig["moreKeys"]["requestFilters"]);
    BookListCellBase::registerCellClass();
    setCellClass(QStringLiteral("BookListCellBase"));
    LPNetListBase::viewDidLoad();
    tableView()->showsSeparators = false;
    tableView()->rowHeight = discovery::DiscoveryServices::current().app->bookListRowHeight();
}

void BookListCon::jsNetListQuery(Dict, Dict userInfo)
{
    // The page parameters need no handling here: the base has already put them into userInfo, and
    // the reply reads them back from there.
    userInfo.set(QStringLiteral("querySourceName"), m_sourceName);
    // A missing action is the engine's to report, so the pull ends like any failed one.
    discovery::DiscoveryServices::current().engine->queryConfig(
        m_dicConfig.isDict() ? m_dicConfig.dict() : Dict(), userInfo);
}

void BookListCon::viewWillAppear(bool animated)
{
    const bool first = firstShow();
    LPNetListBase::viewWillAppear(animated);
    m_control->visible = true;
    if (first) return;
    // Back from a row: the detail screen may have filled in its book meanwhile.
    if (const auto selected = tableView()->indexPathForSelectedRow()) {
        if (auto *cell =
                dynamic_cast<BookListCellBase *>(tableView()->cellForRowAtIndexPath(*selected)))
            cell->reset(arrBaseData().array().at(selected->row), m_sourceName);
    }
}

void BookListCon::viewDidAppear(bool animated)
{
    LPNetListBase::viewDidAppear(animated);
    m_control->visible = true;
    if (BookSourceManager *search = discovery::DiscoveryServices::current().search)
        search->stopSearch();
}

void BookListCon::viewWillDisappear(bool animated)
{
    LPNetListBase::viewWillDisappear(animated);
    // A running pass sees this at its next row and ends; finishPass then starts no successor.
    m_control->visible = false;
}

kit::TableViewCell *BookListCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                const kit::IndexPath &path)
{
    kit::TableViewCell *cell = LPNetListBase::tableViewCellForRowAtIndexPath(table, path);
    if (auto *book = dynamic_cast<BookListCellBase *>(cell))
        book->reset(arrBaseData().array().at(path.row), m_sourceName);
    return cell;
}

void BookListCon::tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path)
{
    const Value row = arrBaseData().array().at(path.row);
    if (!row.isDict()) return;
    discovery::DiscoveryServices::current().merger->addSuccessSource(m_sourceName, row, row.dict());
    LCControllerManager &router = LCControllerManager::sharedInstance();
    if (kit::ViewController *detail =
            router.get(QStringLiteral("BookDetailController"), Dict{{"dicBook", row}})) {
        if (navigationController())
            navigationController()->pushViewController(detail, true);
        else
            router.pushOrPresentController(this, detail);
    } else {
        LCControllerManager::showNotSupported();
    }
}

void BookListCon::lpNetWorkDelegateQueryFinish(const Value &response, const Dict &config,
                                               const Dict &userInfo)
{
    // Row details are split off first, as the base would take the reply for a page of the list.
    if (config.value(QStringLiteral("actionID")).toString() == kBookDetail) {
        takeRowDetail(response, userInfo);
        return;
    }
    // Read before the base call, which sets the current page back when a load fails.
    const qint64 asked = curPageIndex();
    LPNetListBase::lpNetWorkDelegateQueryFinish(response, config, userInfo);
    // Only an awaited page 1 counts: if it comes in late while page 2 is awaited, asked is 2 and
    // the marks and generation stay as they are.
    if (!response.isNil() && QueryReply{userInfo}.sentParams().pageIndex() == 1 && asked == 1) {
        m_dicDetailLoaded = Dict();
        ++m_control->generation;
        // During a scroll the scroll callbacks start the pass once it stops. If an older pass is
        // still running this call returns at once, and finishPass starts the new one.
        if (!tableView()->isDragging() && !tableView()->isDecelerating()) loadBookDetailDelay(0.38);
    }
}

// Redraws the row whose detail came in. The reply is not merged here: the cell is filled again
// from the row's own dictionary, the one sent as "queryBook". A row out of sight needs no reload,
// since its cell is filled from that dictionary when it scrolls in.
void BookListCon::takeRowDetail(const Value &response, const Dict &userInfo)
{
    if (response.isNil()) return;
    const qint64 row = userInfo.value(kIdxRow).toInt();
    const Array rows = arrBaseData().isArray() ? arrBaseData().array() : Array();
    // The row must still hold the book that was asked about (page 1 may have replaced it).
    if (row < 0 || row >= rows.size() ||
        !rows.at(row).same(userInfo.value(QStringLiteral("queryBook"))))
        return;
    for (const kit::IndexPath &path : tableView()->indexPathsForVisibleRows()) {
        if (path.row == row) {
            tableView()->reloadRowsAtIndexPaths({path}, kit::RowAnimation::None);
            return;
        }
    }
}

void BookListCon::scrollViewDidEndDragging(kit::ScrollView *scrollView, bool decelerate)
{
    LPNetListBase::scrollViewDidEndDragging(scrollView, decelerate);
    // If the list still decelerates, scrollViewDidEndDecelerating starts the pass instead.
    if (!decelerate) loadBookDetailDelay(0.1);
}

void BookListCon::scrollViewDidEndDecelerating(kit::ScrollView *scrollView)
{
    LPNetListBase::scrollViewDidEndDecelerating(scrollView);
    loadBookDetailDelay(0.1);
}

// Does nothing while offline or while a pass is pending or running; m_detailLoading stays set from
// here until finishPass.
void BookListCon::loadBookDetailDelay(double seconds)
{
    if (!ui::UiServices::current().device->networkEnable() || m_detailLoading) return;
    m_detailLoading = true;
    const discovery::DiscoveryServices &services = discovery::DiscoveryServices::current();
    auto pass = std::make_shared<Pass>();
    const Array rows = arrBaseData().isArray() ? arrBaseData().array() : Array();
    pass->rowCount = rows.size();
    pass->generation = m_control->generation;
    pass->control = m_control;
    pass->engine = services.engine;
    pass->screen = this;
    const Value config = services.store->dicModelList()[m_sourceName][kBookDetail];
    // Copied so that the worker does not share the store's dictionary. Without a usable
    // configuration rows are marked as asked but nothing is sent.
    if (LPNetWork1::existConfig(config)) pass->config = config.dict().deepCopy();
    for (const kit::IndexPath &path : tableView()->indexPathsForVisibleRows()) {
        Pass::Row r;
        r.row = path.row;
        // A table row beyond the data keeps an empty userInfo; runPass stops at it through
        // rowCount before it could be sent.
        if (path.row < rows.size()) {
            const Value book = rows.at(path.row);
            r.asked = m_dicDetailLoaded.contains(QString::number(path.row));
            r.complete = BookRecord{book}.hasSources() ||
                         (!book["cover"].isNothing() && !book["desc"].isNothing());
            r.userInfo = Dict{{"callback_target", callbackTarget()},
                              {"queryBook", book},
                              {ScreenQuery::kParserParams, ScreenQuery::about(book).d},
                              {"querySourceName", m_sourceName},
                              {"idxRow", qint64(path.row)}};
        }
        pass->rows.push_back(std::move(r));
    }
    fnd::dispatch::after(seconds, fnd::dispatch::Queue::Global, [pass] { runPass(pass, 0); });
}

// On the global queue: rows in order until one is sent, then the rest 0.3 s later.
void BookListCon::runPass(const std::shared_ptr<Pass> &pass, size_t from)
{
    // With row 0 asked, row 1 complete and rows 2 and 3 incomplete, the first run skips 0, marks
    // 1, marks and sends 2, and returns. The second starts at 3 and sends it; the third starts at
    // 4, finds nothing left and finishes, 0.3 s after the last request.
    for (size_t i = from; i < pass->rows.size(); ++i) {
        const Pass::Row &r = pass->rows[i];
        // Checked again for each row, since the screen may be hidden or reloaded during the pause.
        // Leaving by break still reaches the finishPass call below; without that call
        // m_detailLoading would stay set and block later passes.
        if (!pass->control->visible || pass->control->generation != pass->generation ||
            r.row >= pass->rowCount)
            break;
        if (r.asked) continue;
        const QPointer<BookListCon> screen = pass->screen;
        const qint64 row = r.row;
        // Posted because the marks belong to the main thread. The mark does not depend on the
        // query's outcome, so a failed detail is not asked again until page 1 is reloaded.
        fnd::dispatch::main([screen, row] {
            if (screen) screen->m_dicDetailLoaded.set(QString::number(row), QString());
        });
        if (r.complete || pass->config.isEmpty()) continue;
        pass->engine->queryConfig(pass->config, r.userInfo);
        fnd::dispatch::after(0.3, fnd::dispatch::Queue::Global,
                             [pass, i] { runPass(pass, i + 1); });
        return;
    }
    const QPointer<BookListCon> screen = pass->screen;
    const quint64 generation = pass->generation;
    fnd::dispatch::main([screen, generation] {
        if (screen) screen->finishPass(generation);
    });
}

void BookListCon::finishPass(quint64 generation)
{
    // Cleared first, or loadBookDetailDelay below would return at once.
    m_detailLoading = false;
    // Page 1 replaced the rows while the pass ran: the new rows get a pass of their own.
    if (generation != m_control->generation && m_control->visible) loadBookDetailDelay(0.1);
}
