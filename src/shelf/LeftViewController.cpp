/*
 * Builds the rows of the side drawer and passes a chosen group on to the shelf manager. Each time
 * the drawer appears, the default menu is built again from the record store and handed to the
 * configuration as the fallback, so titles, counts and the tick follow the shelf. A group row
 * carries its key in cf_params and the method to call in cf_selectorname; that method only stores
 * the current group key.
 */
#include "shelf/LeftViewController.h"

#include "core/config/LCLocalConfigBase.h"
#include "platform/foundation/user_defaults.h"
#include "shelf/BookShelfListVC.h"
#include "shelf/BookShelfVCBase.h"
#include "shelf/ShelfServices.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/UiServices.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

fnd::Dict openClass(const char16_t *title, const char *className)
{
    return fnd::Dict{{"cf_title", title}, {"cf_controller_class", className}};
}

} // namespace

LeftViewController *LeftViewController::create()
{
    // The QPointer turns null if the drawer is destroyed, for instance with the application
    // object, so a later call makes a new one and never returns a dangling pointer.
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
    // Only the presence of the key counts, not its value. The row names the mode to switch to:
    // with the key stored it offers the list, without it the covers.
    const bool grid = s.defaults->contains(QStringLiteral("bs_style"));
    fnd::Array first{openClass(u"云备份", "CloudSettingVC"),
                     openClass(u"站点管理", "ConfigSourceModelListCon"),
                     fnd::Dict{{"cf_title", grid ? u"列表模式" : u"书封模式"},
                               {"cf_opentype", "4"},
                               {"cf_targeturl", BookShelfVCBase1::kChangeStyle}}};
    fnd::Array groups;
    LCRecordGroupManagerV3 &store = s.shelf->bookShelf();
    const QString current = s.shelf->curGroupKey();
    for (const QString &key : shelf::sortedGroupKeys(store)) {
        QString text = store.titleByGroupKey(key).toString();
        const fnd::Value items = store.itemsByGroupKey(key);
        // A group with 12 books reads "title(12本)"; an empty group, or one whose items are no
        // dictionary, shows its bare title.
        if (items.isDict() && items.dict().size() > 0)
            text += QStringLiteral("(%1本)").arg(items.dict().size());
        if (key == current) text += QStringLiteral(" ✓");
        groups.append(fnd::Dict{{"cf_title", text},
                                {"cf_params", fnd::Array{key}},
                                {"cf_selectorname", "selectedBookShelfGroup:"}});
    }
    groups.append(openClass(u"管理分组", "BookShelfListVC"));
    fnd::Array last{openClass(u"关于我们", "AboutController"), openClass(u"设置", "BookSettingVC")};
    return fnd::Array{fnd::Dict{{"cf_items", first}}, fnd::Dict{{"cf_items", groups}},
                      fnd::Dict{{"cf_items", last}}};
}

void LeftViewController::viewWillAppear(bool animated)
{
    SlideControllerBase::viewWillAppear(animated);
    setArrBaseData(ui::UiServices::current().config->getConfig(
        QStringLiteral("bookshelf_leftView_list"), defaultMenu()));
}

void LeftViewController::viewDidDisappear(bool animated)
{
    SlideControllerBase::viewDidDisappear(animated);
    Q_EMIT drawerClosed();
}

void LeftViewController::selectedBookShelfGroup(const QString &groupKey)
{
    ShelfServices::current().shelf->setCurGroupKey(groupKey);
}
