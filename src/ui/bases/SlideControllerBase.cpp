/*
 * Shows a dark menu from nested data and opens whatever entry is tapped. The table callbacks read
 * sections and rows straight from arrBaseData, and entryAt is the one place that turns an index
 * path into an entry, for drawing as well as for selection. A tap goes through openEntry, which
 * first tries to make a screen through the router and otherwise runs the entry as an action. New
 * data reaches the table through setArrBaseData, which decides whether a reload is due.
 */
#include "ui/bases/SlideControllerBase.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/navigation/back_item.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "ui/bases/UiServices.h"

#include <QPointer>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

const QColor kBackground(27, 28, 29);
const QColor kCellBackground(39, 40, 41);
const QString kItems = QStringLiteral("cf_items");

} // namespace

void SlideControllerBase::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setOverrideUserInterfaceStyle(2);
    view()->setBackgroundColor(kBackground);
    kit::TableView *table = tableView();
    table->setBackgroundColor(kBackground);
    table->separatorColor = kBackground;
    // The height method in the class declaration also answers 64, so change both together.
    table->rowHeight = 64;
    kit::EdgeInsets inset = table->contentInset();
    inset.top = 9;
    inset.bottom = 160;
    table->setContentInset(inset);
    // Styling that is the same for every row is done once, when a cell is made;
    // tableViewCellForRowAtIndexPath sets only the title and the icon. Both places must use the
    // same "cellId".
    table->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        cell->setBackgroundColor(kCellBackground);
        cell->textLabel()->setTextColor(QColor::fromRgbF(0.984422, 0.984422, 0.984422));
        cell->separatorInsetLeft = 0;
        cell->separatorColor = kBackground;
        auto *selected = new kit::View;
        selected->setBackgroundColor(QColor(60, 61, 63));
        cell->setSelectedBackgroundView(selected);
        return cell;
    });
}

void SlideControllerBase::setArrBaseData(const Value &data)
{
    // Setting an equal list again would only cost a reload.
    if (data == arrBaseData()) return;
    LCTableViewControllerBase_Group::setArrBaseData(data);
    // firstShow stays true until the first disappearance, so viewVisible covers a change made
    // while the menu is on screen for the first time. Before that showing no reload is asked for.
    if (!firstShow() || viewVisible()) tableView()->reloadData();
}

int SlideControllerBase::numberOfSectionsInTableView(kit::TableView *)
{
    return arrBaseData().isArray() ? int(arrBaseData().array().size()) : 0;
}

int SlideControllerBase::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    const Value items = arrBaseData().at(section)[kItems];
    return items.isArray() ? int(items.array().size()) : 0;
}

Dict SlideControllerBase::entryAt(const kit::IndexPath &path)
{
    const Value entry = arrBaseData().at(path.section)[kItems].at(path.row);
    // An entry that is no dictionary becomes an empty one: its row has no title or icon, and a tap
    // on it takes the action path.
    return entry.isDict() ? entry.dict() : Dict();
}

kit::TableViewCell *SlideControllerBase::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const Dict entry = entryAt(path);
    cell->textLabel()->setText(entry.value(QStringLiteral("cf_title")).toString());
    const QString icon = entry.value(QStringLiteral("cf_icon")).toString();
    // The image is set even without an icon, because a reused cell would otherwise keep the
    // picture of its former row.
    cell->imageView()->setImage(
        icon.isEmpty()
            ? QImage()
            : LCInterfaceTool::sharedInstance().loadBundleImage(
                  QStringLiteral("dir_res/dir_bookshelf/") + icon, false, QSizeF(-1, -1), true));
    return cell;
}

void SlideControllerBase::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                           const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    openEntry(entryAt(path));
}

void SlideControllerBase::openEntry(const Dict &entry)
{
    LCControllerManager &router = LCControllerManager::sharedInstance();
    // The router is asked only when the entry names a class. If it returns null, the entry still
    // runs as an action item below.
    kit::ViewController *vc =
        entry.contains(QStringLiteral("cf_controller_class")) ? router.get(entry) : nullptr;
    if (!vc) {
        ui::UiServices::current().actions->openQuorvelConfigOutSide(entry, this);
        kit::dismissDrawer(this, true);
        return;
    }
    // For example 0 pushes, 10 presents the screen bare, 11 wraps it in a navigation controller,
    // and 12 wraps it and adds the back button.
    const qint64 type = entry.value(QStringLiteral("cf_controller_showtype")).toInt();
    if (type == 0) {
        kit::drawerPushViewController(this, vc);
    } else if (type == 10) {
        kit::drawerPresentViewController(this, vc);
    } else if (type >= 11) {
        kit::NavigationController *nav = router.createNvWithRootController(vc, type >= 12);
        if (type >= 12) {
            // Back returns to the menu.
            QPointer<SlideControllerBase> self(this);
            // The button's handler may outlive the menu. The QPointer turns null when the menu is
            // destroyed, and the tap then does nothing.
            vc->navigationItem()->setLeftBarButtonItem(
                kit::backBarButtonItem(QStringLiteral("返回"), [self](kit::BarButtonItem *) {
                    if (self) self->dismissViewController(true);
                }));
        }
        kit::drawerPresentViewController(this, nav);
    } else {
        // Types 1 to 9 and negative ones show nothing, so no controller takes the new screen over
        // and it is freed here.
        delete vc;
    }
}
