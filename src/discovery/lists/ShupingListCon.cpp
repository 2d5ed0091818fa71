/*
 * Runs one review list whose mode is worked out from m_info on each call rather than stored, so
 * the info and source name must be set before the view loads. actionID turns the mode into the
 * action, which viewDidLoad reads for the filters and jsNetListQuery for the request. Each reply
 * sets the row style before the base class handles the rows; filling and measuring both use that
 * style. A tap can open another instance of this class, so details nest.
 */
#include "discovery/lists/ShupingListCon.h"

#include "ui/routing/LCControllerManager.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/lists/ShupingView.h"
#include "engine/network/LPNetWork1.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/ScreenQuery.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view.h"
#include "storage/shelf/BookKeys.h"

using fnd::Dict;
using fnd::Value;

ShupingListCon::Mode ShupingListCon::mode() const
{
    // The order matters: without a dictionary there is no key to look for. A dictionary with the
    // source key is a book, and one without it is taken as a review.
    if (!m_info.isDict()) return Mode::Square;
    return m_info.dict().contains(bookkey::kSourceIL) ? Mode::Book : Mode::Detail;
}

QString ShupingListCon::actionID() const
{
    switch (mode()) {
    case Mode::Book:
        return QStringLiteral("shupingList");
    case Mode::Square:
        return QStringLiteral("shupingHome");
    case Mode::Detail:
        break;
    }
    // The flag decides for a detail alone; a book and the square have a fixed action whatever it
    // holds.
    return m_shupingHome ? QStringLiteral("shupingHome") : QStringLiteral("shupingList");
}

void ShupingListCon::viewDidLoad()
{
    const Mode m = mode();
    // A detail gets no filter panel. The other modes set theirs before the base viewDidLoad, so
    // that it is in place when the screen is set up.
    if (m != Mode::Detail) {
        setUseFilterPannel(true);
        BookSourceModelManager *store = discovery::DiscoveryServices::current().store;
        setArrFilterModel(
            store->dicModelList()[m_sourceName][actionID()]["moreKeys"]["requestFilters"]);
    }
    ShupingListCell::registerCellClass();
    setCellClass(QStringLiteral("ShupingListCell"));
    LPNetListBase::viewDidLoad();
    // A title given beforehand is kept.
    if (title().isEmpty())
        setTitle(m == Mode::Book     ? QStringLiteral("书本评论")
                 : m == Mode::Square ? QStringLiteral("广场")
                                     : QStringLiteral("评论详情"));
    // The header waits for the base viewDidLoad, as it needs the table. It is drawn in style 1,
    // whatever style the replies below it use.
    if (m_headerHeight > 0) {
        auto *header = new ShupingView(
            QRectF(0, 0, kit::DeviceProfile::current().size.width(), m_headerHeight));
        tableView()->setTableHeaderView(header);
        header->reset(m_info, 1, m_sourceName);
    }
}

void ShupingListCon::jsNetListQuery(Dict parserParams, Dict userInfo)
{
    const discovery::DiscoveryServices &services = discovery::DiscoveryServices::current();
    switch (mode()) {
    case Mode::Book:
        parserParams.set(QStringLiteral("queryInfo"),
                         services.merger->getFullBook(m_info, m_sourceName));
        break;
    case Mode::Detail:
        parserParams.set(QStringLiteral("queryInfo"), m_info);
        break;
    case Mode::Square:
        break;
    }
    // With rows already in the list, this text for an empty result is left out.
    if (!arrBaseData().isArray() || arrBaseData().array().isEmpty())
        userInfo.set(QStringLiteral("loadFinishTipEmpty"), QStringLiteral("  无跟贴  "));
    const Value config = services.store->dicModelList()[m_sourceName][actionID()];
    userInfo.set(QStringLiteral("querySourceName"), m_sourceName);
    if (config.isDict()) services.engine->queryConfig(config.dict(), userInfo);
}

void ShupingListCon::lpNetWorkDelegateQueryFinish(const Value &response, const Dict &config,
                                                  const Dict &userInfo)
{
    if (response.isDict()) {
        // Stored before the base call, so rows it reloads are filled and measured in the new
        // style.
        m_listSytle = response["listStyle"].toInt();
        if (m_listSytle != 0) tableView()->showsSeparators = false;
        // A first page starts the list over, so heights kept by row number may belong to other
        // items. Later pages leave the measured ones in place.
        if (QueryReply{userInfo}.sentParams().pageIndex() == 1) m_heights.clear();
    }
    LPNetListBase::lpNetWorkDelegateQueryFinish(response, config, userInfo);
}

void ShupingListCon::configCell(kit::TableViewCell *cell, const kit::IndexPath &path)
{
    auto *row = dynamic_cast<ShupingListCell *>(cell);
    if (!row) return;
    row->m_item = arrBaseData().array().at(path.row);
    row->m_style = m_listSytle;
    row->shupingView()->reset(row->m_item, m_listSytle, m_sourceName);
}

kit::TableViewCell *ShupingListCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                   const kit::IndexPath &path)
{
    kit::TableViewCell *cell = LPNetListBase::tableViewCellForRowAtIndexPath(table, path);
    configCell(cell, path);
    // An item of type 0 opens nothing, so its row shows no highlight when tapped.
    const bool opens = arrBaseData().array().at(path.row)["subListType"].toInt() > 0;
    cell->setSelectionStyle(opens ? kit::SelectionStyle::Default : kit::SelectionStyle::None);
    return cell;
}

double ShupingListCon::tableViewHeightForRowAtIndexPath(kit::TableView *table,
                                                        const kit::IndexPath &path)
{
    const double width = table->bounds().width();
    // Measured from the item alone, without a template cell, and with the same style configCell
    // uses; a difference between the two would give rows the wrong height.
    return m_heights.height(path.row, width, [&] {
        return ShupingView::heightForItem(arrBaseData().array().at(path.row), m_listSytle, width);
    });
}

void ShupingListCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                      const kit::IndexPath &path)
{
    const Value item = arrBaseData().array().at(path.row);
    if (!item.isDict()) return;
    LCControllerManager &router = LCControllerManager::sharedInstance();
    switch (item["subListType"].toInt()) {
    case 3:
        pushScreen(router.get(QStringLiteral("BookDetailController"), Dict{{"dicBook", item}}));
        break;
    case 2:
        // The keys are the property names of ShudanDetailCon. Its fromSearch is not given and
        // stays false.
        pushScreen(router.get(QStringLiteral("ShudanDetailCon"),
                              Dict{{"dicShudanInfo", item}, {"sourceName", m_sourceName}}));
        break;
    case 1: {
        ShupingListCon *detail = create();
        detail->setDicBookOrShupingInfo(item);
        detail->setSourceName(m_sourceName);
        // Handed down so that the detail asks the same action as a list opened with this flag:
        // "shupingHome" when set, "shupingList" when not.
        detail->setShupingHome(m_shupingHome);
        // The tapped row's height reserves the room for the review on top; a height of 0 would
        // leave the header out.
        detail->setHeaderHeight(table->rectForRowAtIndexPath(path).height());
        pushScreen(detail);
        break;
    }
    default:
        break;
    }
}

void ShupingListCon::pushScreen(kit::ViewController *vc)
{
    // A null screen, such as a class name the router cannot resolve, ends in a notice instead of a
    // push.
    if (!vc) {
        LCControllerManager::showNotSupported();
        return;
    }
    // Inside a home's page this is the home's stack.
    if (kit::NavigationController *nav = navigationController())
        nav->pushViewController(vc, true);
    else
        LCControllerManager::sharedInstance().pushOrPresentController(this, vc);
}
