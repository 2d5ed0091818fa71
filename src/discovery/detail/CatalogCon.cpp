/*
 * Shows a book's chapters as numbered rows and opens the reader at the one tapped. setArrSource
 * turns the catalogue into m_arrSource and the parallel m_titles, and reloadData filters these
 * into the base class's row array, which the cells and the tap handler read. Since a filtered
 * row's position differs from its chapter number, each row carries its own index for the reading
 * mark, the cache lookup and the reader. Without a catalogue the first appearance asks the
 * load-more control for one, and the reply enters through lpNetWorkDelegateQueryFinish.
 */
#include "discovery/detail/CatalogCon.h"

#include "core/constants/AppConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/DiscoveryServices.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookRecord.h"
#include "engine/records/ReadingRecord.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/controls/value_controls.h"
#include "storage/database/BookDbManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

#include <QPointer>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

const discovery::DiscoveryServices &services()
{
    return discovery::DiscoveryServices::current();
}

const QString kCellId = QStringLiteral("cellId");

} // namespace

// Reads the book, source name and bookmark flag once, so they have to be set before the view
// loads; setting them later changes neither the title nor the tab control.
void CatalogCon::viewDidLoad()
{
    LCMJRefreshTableConBase::viewDidLoad();
    // Settled first because the cache lookup below, the catalogue query and the reader all work
    // with this name.
    if (m_sourceName.isEmpty()) m_sourceName = BookRecord{m_dicFatBook}.useSName();
    const QString bookKey = services().app->getBookKey(m_dicFatBook).toString();
    if (m_showBookMark) {
        m_segment = new kit::SegmentedControl({QStringLiteral("目录"), QStringLiteral("书签")});
        m_segment->setFrame({0, 0, 120, 30});
        m_segment->setSelectedSegmentIndex(0);
        m_segment->addTarget(kit::ValueChanged, [this](kit::Control *) {
            onSegmentChange(m_segment->selectedSegmentIndex());
        });
        navigationItem()->setTitleView(m_segment);
        // Under the control this title is not shown; the bookmark list's back button reads it.
        setTitle(QStringLiteral("目录"));
        // Filled only with the bookmark tab and a usable book key. Otherwise it stays nil, and the
        // cells skip the stored-chapter colour altogether.
        if (!bookKey.isEmpty())
            m_dicCachedCpId = services().bookDb->allCpCachedIdByBookKey(bookKey, m_sourceName);
    } else {
        setTitle(m_dicFatBook["bookName"].toString());
    }
    m_scrollBtn =
        kit::BarButtonItem::withTitle(QStringLiteral("到底部"), kit::BarButtonItem::Plain,
                                      [this](kit::BarButtonItem *) { onScrollBtnEvent(); });
    setRightBarButtons(m_scrollBtn);

    // The search field stays above the list, never hidden while scrolling.
    m_searchBar = new kit::SearchBar;
    m_searchBar->setFrame({0, 0, tableView()->frame().width(), 56});
    m_searchBar->setAutoresizingMask(kit::FlexibleWidth);
    m_searchBar->setPlaceholder(QStringLiteral("搜索"));
    m_searchBar->textDidChange = [this](kit::SearchBar *, const QString &) {
        updateSearchResults();
    };
    tableView()->setTableHeaderView(m_searchBar);

    m_readingColor = Qt::red;
    m_hasCacheColor = services().app->bookShelfTitleColor().current();
    m_unCacheColor = services().app->bookShelfDesColor().current();
    const ReadingRecord record{BookRecord{m_dicFatBook}.readingRecord()};
    // Rows are numbered from 0, so -1 matches none: without a recorded chapter no row turns red
    // and nothing is centred.
    m_readingCpIndex = record.hasCpIndex() ? record.cpIndex() : -1;
}

void CatalogCon::viewWillAppear(bool animated)
{
    // Taken before the base class runs, so its work on appearing can't alter the answer.
    const bool first = firstShow();
    LCMJRefreshTableConBase::viewWillAppear(animated);
    if (!first) return;
    refreshControl_createLoadMoreControl();
    if (m_arrSource.isArray()) {
        reloadData();
        // Queued so the scroll runs after the current appearance pass rather than inside it; the
        // guard covers a screen destroyed before its turn comes.
        QPointer<CatalogCon> self(this);
        fnd::dispatch::main(this, [self] {
            if (self) self->centreReadingRow();
        });
    } else {
        refreshControl_manualLoadMoreData();
    }
}

void CatalogCon::viewWillDisappear(bool animated)
{
    LCMJRefreshTableConBase::viewWillDisappear(animated);
    if (m_searchBar && m_searchBar->textField()->isFirstResponder())
        m_searchBar->textField()->resignFirstResponder();
}

// Row number and chapter index agree only in the unfiltered list, hence the check for an empty
// search. Of 200 chapters, index 50 is centred, index 5 is left where it stands near the top, and
// index 200 or more, from a record longer than this catalogue, is skipped.
void CatalogCon::centreReadingRow()
{
    const qint64 rows = m_arrSource.array().size();
    if (m_readingCpIndex >= 11 && m_readingCpIndex < rows && searchText().isEmpty())
        tableView()->scrollToRowAtIndexPath(kit::IndexPath{0, int(m_readingCpIndex)},
                                            kit::ScrollPosition::Middle, false);
}

// The stored index counts from 0 and the shown number from 1: a third entry titled "X" becomes
// index 2 with the text "3. X". The untouched entry is kept under "value" because the cache id is
// built from the bare title.
void CatalogCon::setArrSource(const Value &catalogue)
{
    Array rows;
    QStringList titles;
    const Array entries = catalogue.array();
    titles.reserve(entries.size());
    qint64 index = 0;
    for (const Value &entry : entries) {
        const QString title =
            QString::number(index + 1) + QStringLiteral(". ") + entry["title"].toString();
        rows.append(Dict{{"index", index}, {"title", title}, {"value", entry}});
        titles.append(title);
        ++index;
    }
    // Both lists are replaced before reloadData, as the filter pairs them by position.
    m_arrSource = rows;
    m_titles = titles;
    reloadData();
}

// A search of spaces alone counts as none. Before viewDidLoad there is no field, which lets
// setArrSource run on a screen whose view isn't loaded yet.
QString CatalogCon::searchText() const
{
    return m_searchBar ? m_searchBar->text().trimmed() : QString();
}

// The number is part of the searched text and case matters. For "1. A", "2. B3" and "3. C" the
// word "3" keeps the last two, which still carry the indexes 1 and 2.
Array CatalogCon::filterRows(const Array &rows, const QStringList &titles, const QString &word)
{
    if (word.isEmpty()) return rows;
    Array found;
    const std::vector<Value> &all = rows.items();
    std::vector<Value> &out = found.items();
    const size_t n = std::min(all.size(), size_t(titles.size()));
    for (size_t i = 0; i < n; ++i) {
        if (titles.at(qsizetype(i)).contains(word)) out.push_back(all[i]);
    }
    return found;
}

// The filtered rows are stored even while the screen is hidden; only the table's redraw is held
// back.
void CatalogCon::reloadData()
{
    setArrBaseData(filterRows(m_arrSource.array(), m_titles, searchText()));
    if (viewVisible()) tableView()->reloadData();
}

void CatalogCon::updateSearchResults()
{
    reloadData();
}

// Keeps the tag and the button's text in step. It needs the button made in viewDidLoad.
void CatalogCon::setScrollDirection(int tag)
{
    m_scrollTag = tag;
    m_scrollBtn->setTitle(tag == 0 ? QStringLiteral("到底部") : QStringLiteral("到顶部"));
}

void CatalogCon::onScrollBtnEvent()
{
    // Counted from the table, so during a search the jump goes to the last match. An empty list
    // returns here, before rows - 1 could become -1.
    const int rows = tableView()->numberOfRowsInSection(0);
    if (rows <= 0) return;
    if (m_scrollTag == 0) {
        tableView()->scrollToRowAtIndexPath(kit::IndexPath{0, rows - 1},
                                            kit::ScrollPosition::Bottom, true);
        setScrollDirection(1);
    } else {
        tableView()->scrollToRowAtIndexPath(kit::IndexPath{0, 0}, kit::ScrollPosition::Top, true);
        setScrollDirection(0);
    }
}

// The second segment acts as a push button: it opens the bookmark list, and half a second later
// the control is set back to the first segment, so the catalogue is marked as selected on return.
void CatalogCon::onSegmentChange(int index)
{
    if (index != 1) return;
    LCControllerManager::sharedInstance().show(QStringLiteral("BookMarkCon"),
                                               Dict{{"dicFatBook", m_dicFatBook}}, this, 0);
    QPointer<CatalogCon> self(this);
    fnd::dispatch::after(0.5, fnd::dispatch::Queue::Main, [self] {
        if (self && self->m_segment) self->m_segment->setSelectedSegmentIndex(0);
    });
}

void CatalogCon::refreshControl_onLoadMorePage()
{
    Dict userInfo{
        {"loadFinishTipEmpty", m_arrSource.isNil() ? QStringLiteral("找不到目录数据") : QString()},
        {"loadFinishTipFail", QString()}};
    const QString error =
        services().engine->queryCatalogByBook(m_dicFatBook.dict(), m_sourceName, userInfo,
                                              LPNetWorkDelegate::targetValue(this, this), true, 0);
    // An error text returned directly ends the load here and is shown over the navigation
    // controller's view, or over this screen's own when there is none.
    if (!error.isEmpty()) {
        refreshControlResult_successLoad_reload(false, false);
        kit::View *hudView = navigationController() ? navigationController()->view() : view();
        LCInterfaceTool::sharedInstance().showHudCustomType(1, error, QString(), 2, hudView);
    }
}

void CatalogCon::lpNetWorkDelegateQueryFinish(const Value &response, const Dict &, const Dict &)
{
    if (!viewVisible()) return;
    const Value list = response["list"];
    const qint64 held = m_arrSource.array().size();
    // Only a longer list replaces the rows: with 300 held, a reply of 300 or fewer changes nothing
    // and one of 305 rebuilds them. Centring happens on the first fill alone, so later growth
    // doesn't move the user's place in the list.
    if (list.isArray() && list.array().size() > held) {
        setArrSource(list);
        if (held == 0) centreReadingRow();
    }
    refreshControlResult_successLoad_reload(false, !list.isArray());
}

kit::TableViewCell *CatalogCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                               const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCellWithIdentifier(kCellId);
    if (!cell) cell = new kit::TableViewCell(kit::CellStyle::Value1, kCellId);
    const Value row = arrBaseData().at(path.row);
    cell->textLabel()->setText(row["title"].toString());
    // The chapter's own index, not path.row, which counts filtered rows. The colour is set on each
    // pass since a reused cell still has its previous one, and the reading colour wins over the
    // stored one.
    const qint64 index = row["index"].toInt();
    QColor color = m_unCacheColor;
    if (index == m_readingCpIndex) {
        color = m_readingColor;
    } else if (m_dicCachedCpId.isDict()) {
        const QString id = services().bookDb->getCpCachedIdBySourceName(
            m_sourceName, row["value"]["title"].toString(), index);
        if (m_dicCachedCpId.dict().contains(id)) color = m_hasCacheColor;
    }
    cell->textLabel()->setTextColor(color);
    return cell;
}

// With a filter whose first match is chapter 41, path.row is 0 but the row's index is 40, and the
// reader opens at 40.
void CatalogCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table, const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    const Value row = arrBaseData().at(path.row);
    ui::AppHost *host = ui::UiServices::current().host;
    if (host && m_dicFatBook.isDict())
        host->openReader(m_dicFatBook.dict(), m_sourceName,
                         ReadingRecord::chapterStart(row["index"].toInt()));
}

void CatalogCon::scrollViewWillBeginDragging(kit::ScrollView *scrollView)
{
    // Kept so the end of the drag can tell which way the list moved.
    m_beginDragPointY = float(scrollView->contentOffset().y());
    if (m_searchBar && m_searchBar->textField()->isFirstResponder())
        m_searchBar->textField()->resignFirstResponder();
}

// The button follows the drag: from offset 200 to 350 the list moved down and it offers the
// bottom; from 200 to 120, or with no change, it offers the top.
void CatalogCon::scrollViewWillEndDragging(kit::ScrollView *scrollView, QPointF, QPointF *)
{
    setScrollDirection(scrollView->contentOffset().y() > m_beginDragPointY ? 0 : 1);
}
