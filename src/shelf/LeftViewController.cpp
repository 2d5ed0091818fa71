#include "shelf/LeftViewController.h"

#include "core/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/routing/LCControllerManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/drawer.h"
#include "platform/kit/navigation_bar.h"
#include "platform/kit/navigation_controller.h"
#include "shelf/BookShelfListVC.h"
#include "shelf/BookShelfVCBase.h"
#include "shelf/ShelfServices.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

const QColor kBackground(27, 28, 29);
const QColor kCellBackground(39, 40, 41);

fnd::Dict openClass(const char16_t *title, const char *className)
{
    return fnd::Dict{{"cf_title", title}, {"cf_controller_class", className}};
}

} // namespace

LeftViewController *LeftViewController::create()
{
    static QPointer<LeftViewController> shared;
    if (!shared) {
        shared = ui::createScreen<LeftViewController>();
        // The app keeps the one drawer; closing it must not let it go.
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

fnd::Array LeftViewController::defaultMenu()
{
    const ShelfServices &s = ShelfServices::current();
    const bool grid = s.defaults && s.defaults->contains(QStringLiteral("bs_style"));
    fnd::Array first{openClass(u"云备份", "CloudSettingVC"), openClass(u"站点管理", "ConfigSourceModelListCon"),
                     fnd::Dict{{"cf_title", grid ? u"列表模式" : u"书封模式"},
                               {"cf_opentype", "4"},
                               {"cf_targeturl", BookShelfVCBase1::kChangeStyle}}};
    fnd::Array groups;
    if (s.shelf) {
        LCRecordGroupManagerV3 &store = s.shelf->bookShelf();
        const QString current = s.shelf->curGroupKey();
        for (const QString &key : shelf::sortedGroupKeys(store)) {
            QString text = store.titleByGroupKey(key).toString();
            const fnd::Value items = store.itemsByGroupKey(key);
            if (items.isDict() && items.dict().size() > 0)
                text += QStringLiteral("(%1本)").arg(items.dict().size());
            if (key == current)
                text += QStringLiteral(" ✓");
            groups.append(fnd::Dict{{"cf_title", text},
                                    {"cf_params", fnd::Array{key}},
                                    {"cf_selectorname", "selectedBookShelfGroup:"}});
        }
    }
    groups.append(openClass(u"管理分组", "BookShelfListVC"));
    fnd::Array last{openClass(u"关于我们", "AboutController"), openClass(u"设置", "BookSettingVC")};
    return fnd::Array{fnd::Dict{{"cf_items", first}}, fnd::Dict{{"cf_items", groups}}, fnd::Dict{{"cf_items", last}}};
}

void LeftViewController::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    view()->setBackgroundColor(kBackground);
    kit::TableView *table = tableView();
    table->setBackgroundColor(kBackground);
    table->separatorColor = kBackground;
    table->rowHeight = 64;
    kit::EdgeInsets inset = table->contentInset();
    inset.top = 9;
    inset.bottom = 160;
    table->setContentInset(inset);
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

void LeftViewController::viewWillAppear(bool animated)
{
    LCTableViewControllerBase_Group::viewWillAppear(animated);
    const ShelfServices &s = ShelfServices::current();
    const fnd::Value fallback = defaultMenu();
    setArrBaseData(s.config ? s.config->getConfig(QStringLiteral("bookshelf_leftView_list"), fallback) : fallback);
}

void LeftViewController::viewDidDisappear(bool animated)
{
    LCTableViewControllerBase_Group::viewDidDisappear(animated);
    Q_EMIT drawerClosed();
}

void LeftViewController::setArrBaseData(const fnd::Value &data)
{
    if (data == arrBaseData())
        return;
    LCTableViewControllerBase_Group::setArrBaseData(data);
    if (!firstShow() || viewVisible())
        tableView()->reloadData();
}

int LeftViewController::numberOfSectionsInTableView(kit::TableView *)
{
    return arrBaseData().isArray() ? int(arrBaseData().array().size()) : 0;
}

int LeftViewController::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    const fnd::Value items = arrBaseData().at(section)[QStringLiteral("cf_items")];
    return items.isArray() ? int(items.array().size()) : 0;
}

fnd::Dict LeftViewController::itemAt(const kit::IndexPath &path)
{
    return arrBaseData().at(path.section)[QStringLiteral("cf_items")].at(path.row).dict();
}

kit::TableViewCell *LeftViewController::tableViewCellForRowAtIndexPath(kit::TableView *table, const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const fnd::Dict item = itemAt(path);
    cell->textLabel()->setText(item.value(QStringLiteral("cf_title")).toString());
    const QString icon = item.value(QStringLiteral("cf_icon")).toString();
    cell->imageView()->setImage(icon.isEmpty() ? QImage()
                                               : LCCommonTool::sharedInstance().loadBundleImage(
                                                     QStringLiteral("dir_res/dir_bookshelf/") + icon, false,
                                                     QSizeF(-1, -1), true));
    return cell;
}

void LeftViewController::tableViewDidSelectRowAtIndexPath(kit::TableView *table, const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    openItem(itemAt(path));
}

void LeftViewController::openItem(const fnd::Dict &item)
{
    LCControllerManager &router = LCControllerManager::sharedInstance();
    kit::ViewController *vc = item.contains(QStringLiteral("cf_controller_class")) ? router.get(item) : nullptr;
    if (!vc) {
        if (LCQuorvelConfig *actions = ShelfServices::current().actions)
            actions->openQuorvelConfigOutSide(item, this);
        kit::dismissDrawer(this, true);
        return;
    }
    const qint64 type = item.value(QStringLiteral("cf_controller_showtype")).toInt();
    if (type == 0) {
        kit::drawerPushViewController(this, vc);
    } else if (type == 10) {
        kit::drawerPresentViewController(this, vc);
    } else if (type >= 11) {
        kit::NavigationController *nav = router.createNvWithRootController(vc, type >= 12);
        if (type >= 12) {
            QPointer<LeftViewController> self(this);
            vc->navigationItem()->setLeftBarButtonItem(
                kit::BarButtonItem::withTitle(QStringLiteral("返回"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
                    if (self)
                        kit::dismissDrawer(self, true);
                }));
        }
        kit::drawerPresentViewController(this, nav);
    } else {
        delete vc;
    }
}

void LeftViewController::selectedBookShelfGroup(const QString &groupKey)
{
    if (BookShelfManager *shelf = ShelfServices::current().shelf)
        shelf->setCurGroupKey(groupKey);
}
