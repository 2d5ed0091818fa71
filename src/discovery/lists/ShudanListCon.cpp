/*
 * Shows a source's book lists, with search mode changing where the action comes from and when
 * loading may start. viewDidLoad settles m_dicConfig, and jsNetListQuery hands what it holds to
 * the engine. The search bar is made in search mode alone, so the keyboard and word helpers take a
 * null m_searchBar as the other mode. The search button goes through the manual refresh and so
 * obeys its test for an empty word. Mode, source name and configuration have to be set before the
 * view loads.
 */
#include "discovery/lists/ShudanListCon.h"

#include "core/constants/AppConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/lists/ShudanDetailCon.h"
#include "discovery/lists/ShudanListCell.h"
#include "engine/query/BookQueryManager.h"
#include "engine/network/LPNetWork1.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/character_set.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/controls/text_input.h"

using fnd::Dict;
using fnd::Value;

void ShudanListCon::viewDidLoad()
{
    setUseFilterPannel(true);
    setArrFilterModel(m_dicConfig["moreKeys"]["requestFilters"]);
    ShudanListCell::registerCellClass();
    setCellClass(QStringLiteral("ShudanListCell"));
    LPNetListBase::viewDidLoad();
    const discovery::DiscoveryServices &services = discovery::DiscoveryServices::current();
    tableView()->showsSeparators = false;
    tableView()->rowHeight = services.app->bookListRowHeight();
    if (!m_search) return;
    // The filters came from the configuration given, if any; the search has its own action.
    m_dicConfig = services.store->dicModelList()[m_sourceName]["searchShudan"];
    auto *titleView = new kit::View(QRectF(0, 0, view()->bounds().width() * 0.6, 30));
    m_searchBar = new kit::SearchBar(titleView);
    m_searchBar->setFrame(titleView->bounds());
    m_searchBar->setAutoresizingMask(kit::FlexibleWidth);
    m_searchBar->setPlaceholder(QStringLiteral("搜索%1的书单").arg(m_sourceName));
    // Half the height of 30, which makes the ends round; clipping cuts the bar's content to that
    // shape.
    m_searchBar->setCornerRadius(15);
    m_searchBar->setClipsToBounds(true);
    m_searchBar->searchButtonClicked = [this](kit::SearchBar *) { searchBarSearchButtonClicked(); };
    navigationItem()->setTitleView(titleView);
}

void ShudanListCon::viewDidAppear(bool animated)
{
    // Read before the base call, so the test below uses the value from before the base handled
    // this appearance. Coming back from an opened list then leaves the keyboard down.
    const bool first = firstShow();
    LPNetListBase::viewDidAppear(animated);
    if (first && m_searchBar) m_searchBar->textField()->becomeFirstResponder();
}

void ShudanListCon::viewWillDisappear(bool animated)
{
    LPNetListBase::viewWillDisappear(animated);
    hideKeyboard();
}

void ShudanListCon::scrollViewWillBeginDragging(kit::ScrollView *scrollView)
{
    LPNetListBase::scrollViewWillBeginDragging(scrollView);
    hideKeyboard();
}

void ShudanListCon::hideKeyboard()
{
    if (m_searchBar && m_searchBar->textField()->isFirstResponder())
        m_searchBar->textField()->resignFirstResponder();
}

QString ShudanListCon::searchWord() const
{
    // "  dune " becomes "dune", and a text of spaces alone counts as no word.
    return m_searchBar ? fnd::CharacterSet::whitespaceAndNewlines().trimmed(m_searchBar->text())
                       : QString();
}

// A search with no word loads nothing.
void ShudanListCon::refreshControl_manualRefreshData()
{
    if (m_search && searchWord().isEmpty()) return;
    LPNetListBase::refreshControl_manualRefreshData();
}

void ShudanListCon::refreshControl_onLoadMorePage()
{
    if (m_search && searchWord().isEmpty()) {
        // No request goes out, so no reply would end the load-more; it is ended here instead.
        refreshControlResult_successLoad_reload(false, false);
        return;
    }
    LPNetListBase::refreshControl_onLoadMorePage();
}

void ShudanListCon::searchBarSearchButtonClicked()
{
    // With an empty word the refresh returns at once and the button just closes the keyboard.
    refreshControl_manualRefreshData();
    hideKeyboard();
}

void ShudanListCon::jsNetListQuery(Dict parserParams, Dict userInfo)
{
    if (m_search) parserParams.set(QStringLiteral("keyWord"), searchWord());
    userInfo.set(QStringLiteral("querySourceName"), m_sourceName);
    // A missing action is the engine's to report, so the pull ends like any failed one.
    discovery::DiscoveryServices::current().engine->queryConfig(
        m_dicConfig.isDict() ? m_dicConfig.dict() : Dict(), userInfo);
}

kit::TableViewCell *ShudanListCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                  const kit::IndexPath &path)
{
    kit::TableViewCell *cell = LPNetListBase::tableViewCellForRowAtIndexPath(table, path);
    if (auto *row = dynamic_cast<ShudanListCell *>(cell))
        row->reset(arrBaseData().array().at(path.row), m_sourceName);
    return cell;
}

void ShudanListCon::tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path)
{
    const Value row = arrBaseData().array().at(path.row);
    if (!row.isDict()) return;
    // The screen is filled before it is pushed, because its viewDidLoad takes the title from the
    // info. Passing the mode on tells it whether the list was found by a search.
    ShudanDetailCon *detail = ShudanDetailCon::create();
    detail->setDicShudanInfo(row);
    detail->setSourceName(m_sourceName);
    detail->setFromSearch(m_search);
    if (navigationController())
        navigationController()->pushViewController(detail, true);
    else
        LCControllerManager::sharedInstance().pushOrPresentController(this, detail);
}
