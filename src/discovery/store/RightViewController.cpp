/*
 * Feeds a side menu with nested dictionaries: one section whose "cf_items" rows carry a title, an
 * icon and the class name of the screen to open. The rows are set at each appearance, not at
 * creation, so one long-lived menu object can follow configuration changes.
 */
#include "discovery/store/RightViewController.h"

#include "platform/foundation/value.h"
#include "ui/bases/UiServices.h"

#include <QCoreApplication>
#include <QPointer>

using fnd::Array;
using fnd::Dict;

RightViewController *RightViewController::create()
{
    // QPointer turns null if the menu is destroyed, so a later call builds a new one instead of
    // returning a dangling pointer.
    static QPointer<RightViewController> shared;
    if (!shared) {
        shared = ui::createScreen<RightViewController>();
        // The app keeps the one menu; closing the drawer must not let it go.
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

Array RightViewController::defaultList()
{
    // A null param leaves "cf_controller_param" out altogether, as for 搜索. The param may differ
    // from the row's own title: 书本分类 opens its screen with 分类.
    auto entry = [](const char16_t *title, const char *icon, const char *className,
                    const char16_t *param) {
        Dict e{{"cf_title", title}, {"cf_icon", icon}, {"cf_controller_class", className}};
        if (param) e.set(QStringLiteral("cf_controller_param"), Dict{{"title", param}});
        return e;
    };
    return Array{Dict{{"cf_items", Array{entry(u"搜索", "icon_0", "BookSearchController", nullptr),
                                         entry(u"广场", "icon_4", "ShequHomeCon", u"广场"),
                                         entry(u"书本分类", "icon_1", "BookWorldHomeCon", u"分类"),
                                         entry(u"精选书单", "icon_2", "ShudanHomeCon", u"书单"),
                                         entry(u"足迹", "icon_3", "ReadHistoryCon", u"足迹")}}}};
}

void RightViewController::viewWillAppear(bool animated)
{
    SlideControllerBase::viewWillAppear(animated);
    setArrBaseData(ui::UiServices::current().configValue(QStringLiteral("bookshelf_rightView_list"),
                                                         defaultList()));
}
