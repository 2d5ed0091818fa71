/*
 * Looks up the source's action, hands it to the query engine and shows the rows that come back.
 * setArrBaseData takes the rows in and drops the measured heights; the height and cell methods
 * then read rows by index and both fill cells through configCell, so a row is measured with the
 * content it shows. The list's info must be set before the view loads, because the title is taken
 * from it there.
 */
#include "discovery/lists/ShudanDetailCon.h"

#include "core/constants/AppConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/lists/ShudanDetailCell.h"
#include "engine/query/BookQueryManager.h"
#include "engine/network/LPNetWork1.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/character_set.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view.h"

#include <algorithm>

using fnd::Dict;
using fnd::Value;

namespace {

bool holdsPunctuation(const QString &text)
{
    // Works on code points rather than UTF-16 units, so a character stored as a surrogate pair is
    // judged as one. "Hello, World" gives true for its comma, "Dune 2" gives false.
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.begin(), points.end(),
                       [](uint c) { return QChar::isPunct(char32_t(c)); });
}

} // namespace

ShudanDetailCon::ShudanDetailCon() = default;
ShudanDetailCon::~ShudanDetailCon() = default;

void ShudanDetailCon::viewDidLoad()
{
    ShudanDetailCell::registerCellClass();
    setCellClass(QStringLiteral("ShudanDetailCell"));
    LPNetListBase::viewDidLoad();
    setTitle(m_dicShudanInfo["title"].toString());
    tableView()->showsSeparators = false;
    // The same sum as the cell's baseHeight, 15 above and 15 below the cover; a change to the
    // cell's margins has to be made here too.
    tableView()->rowHeight =
        discovery::DiscoveryServices::current().app->bookListImgSize().height() + 30;
}

void ShudanDetailCon::viewDidAppear(bool animated)
{
    LPNetListBase::viewDidAppear(animated);
    if (BookSourceManager *search = discovery::DiscoveryServices::current().search)
        search->stopSearch();
}

void ShudanDetailCon::jsNetListQuery(Dict parserParams, Dict userInfo)
{
    parserParams.set(QStringLiteral("queryInfo"), m_dicShudanInfo);
    if (m_fromSearch) parserParams.set(QStringLiteral("fromSearch"), true);
    const discovery::DiscoveryServices &services = discovery::DiscoveryServices::current();
    const Value config = services.store->dicModelList()[m_sourceName]["shudanDetail"];
    userInfo.set(QStringLiteral("querySourceName"), m_sourceName);
    // A missing action is the engine's to report, so the pull ends like any failed one.
    services.engine->queryConfig(config.isDict() ? config.dict() : Dict(), userInfo);
}

void ShudanDetailCon::setArrBaseData(const Value &data)
{
    // Heights are kept by row number, and new data may put another book at the same number. They
    // go before the base call, so a reload it starts measures afresh.
    m_heights.clear();
    LPNetListBase::setArrBaseData(data);
}

void ShudanDetailCon::configCell(ShudanDetailCell *cell, const kit::IndexPath &path)
{
    cell->reset(arrBaseData().array().at(path.row), m_sourceName);
}

double ShudanDetailCon::tableViewHeightForRowAtIndexPath(kit::TableView *table,
                                                         const kit::IndexPath &path)
{
    if (arrBaseData().array().at(path.row)["detail"].toString().isEmpty()) return table->rowHeight;
    const double width = table->bounds().width();
    return m_heights.height(path.row, width, [&] {
        // One template serves all measurements. It is refilled before heightForWidth, whose answer
        // depends on the comment just set.
        if (!m_template) m_template = std::make_unique<ShudanDetailCell>();
        m_template->setFrame(QRectF(0, 0, width, table->rowHeight));
        configCell(m_template.get(), path);
        return m_template->heightForWidth(width);
    });
}

kit::TableViewCell *ShudanDetailCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                    const kit::IndexPath &path)
{
    kit::TableViewCell *cell = LPNetListBase::tableViewCellForRowAtIndexPath(table, path);
    if (auto *book = dynamic_cast<ShudanDetailCell *>(cell)) configCell(book, path);
    return cell;
}

void ShudanDetailCon::tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path)
{
    const Value row = arrBaseData().array().at(path.row);
    if (!row.isDict()) return;
    const fnd::CharacterSet &trim = discovery::DiscoveryServices::current().app->bookInfoCharSet();
    const QString name = trim.trimmed(row["bookName"].toString());
    const QString author = trim.trimmed(row["author"].toString());
    LCControllerManager &router = LCControllerManager::sharedInstance();
    // The trimmed texts serve the test and the search, while the detail screen gets the row as it
    // came. With an author, "Dune" opens the detail; "Dune: Part 2" is searched for because of the
    // colon.
    if (!name.isEmpty() && !author.isEmpty() && !holdsPunctuation(name))
        show(router.get(QStringLiteral("BookDetailController"), Dict{{"dicBook", row}}));
    else
        show(router.get(QStringLiteral("BookSearchController"), Dict{{"searchTextOutSide", name}}));
}

void ShudanDetailCon::show(kit::ViewController *screen)
{
    if (!screen) {
        LCControllerManager::showNotSupported();
        return;
    }
    if (navigationController())
        navigationController()->pushViewController(screen, true);
    else
        LCControllerManager::sharedInstance().pushOrPresentController(this, screen);
}
