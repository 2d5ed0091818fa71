/*
 * Keeps a set of filter groups and the current choice, and shows them as the title of one bar
 * item. A tap goes through onBtnEvent() to a sheet or a panel, which the filter delegate presents
 * in its role as view controller. The sheet's actions write the choice and the title themselves;
 * the panel reports to this object as its own delegate, and onFilterViewChanged() takes its choice
 * over, passes the news on and closes the pop-over. New groups reset the choice, so a choice has
 * to be set after its groups.
 */
#include "ui/widgets/LCFilterBarBtn.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/alerts/popover.h"
#include "ui/widgets/LCFilterPannel.h"
#include "ui/widgets/LCFlowLayout_CellAlign.h"

#include <algorithm>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {
const QString kItems = QStringLiteral("items");
const QString kTitle = QStringLiteral("title");
const QString kValue = QStringLiteral("value");
const QString kKey = QStringLiteral("key");
} // namespace

LCFilterBarBtn::LCFilterBarBtn(QObject *owner) : QObject(owner) {}

LCFilterBarBtn::~LCFilterBarBtn() = default;

LCFilterBarBtn *LCFilterBarBtn::create(const Array &groups, QObject *owner)
{
    auto *button = new LCFilterBarBtn(owner);
    // The item may be held by a navigation item, so its action must not count on this object still
    // being there.
    QPointer<LCFilterBarBtn> guard(button);
    button->m_item = kit::BarButtonItem::withTitle(QString(), kit::BarButtonItem::Plain,
                                                   [guard](kit::BarButtonItem *) {
                                                       if (guard) guard->onBtnEvent();
                                                   });
    // Comes after the item is made, so that resetTitle(), reached from here, can write the first
    // title on it.
    button->setArrFilterModel(groups);
    return button;
}

QString LCFilterBarBtn::title() const
{
    return m_item ? m_item->title() : m_title;
}

kit::ViewController *LCFilterBarBtn::presenter() const
{
    // Null when there is no delegate or it is not a view controller; a tap then opens nothing.
    return dynamic_cast<kit::ViewController *>(m_filterDelegate);
}

void LCFilterBarBtn::onBtnEvent()
{
    if (m_arrFilterModel.size() == 1)
        openSheet();
    else
        openPannel();
}

void LCFilterBarBtn::openSheet()
{
    kit::ViewController *host = presenter();
    if (!host) return;
    auto *sheet = new kit::AlertController(QStringLiteral("请选择"), QString(),
                                           kit::AlertController::ActionSheet);
    const Value group = m_arrFilterModel.at(0);
    const QString key = group[kKey].toString();
    const Value items = group[kItems];
    QPointer<LCFilterBarBtn> guard(this);
    for (const Value &item : items.isArray() ? items.array() : Array()) {
        const QString itemTitle = item[kTitle].toString();
        // The current choice is found by its title, not its value, and is marked by the
        // destructive style.
        const auto style =
            itemTitle == title() ? kit::AlertAction::Destructive : kit::AlertAction::Default;
        sheet->addAction(new kit::AlertAction(
            itemTitle, style, [guard, key, item, itemTitle](kit::AlertAction *) {
                if (!guard) return;
                if (guard->m_item) guard->m_item->setTitle(itemTitle);
                guard->m_title = itemTitle;
                // Sets just this group's key. The title was written above, so resetTitle() is not
                // needed, and the delegate called next already finds both up to date.
                guard->m_dicUsingValue.set(key, item[kValue]);
                if (guard->m_filterDelegate) guard->m_filterDelegate->onFilterViewChanged(guard);
            }));
    }
    sheet->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    // On a pad the sheet can appear as a pop-over, which then points at the bar item.
    if (kit::DeviceProfile::current().isPad() && sheet->popoverPresentationController())
        sheet->popoverPresentationController()->barButtonItem = m_item;
    host->presentViewController(sheet, true);
}

void LCFilterBarBtn::openPannel()
{
    kit::ViewController *host = presenter();
    if (!host) return;
    LCFilterPannel *panel = LCFilterPannel::create();
    static_cast<LCFlowLayout_CellAlign *>(panel->collectionViewLayout())->sectionInset.top = 16;
    const kit::DeviceProfile &profile = kit::DeviceProfile::current();
    if (profile.isPad()) {
        const double shorter = std::min(profile.size.width(), profile.size.height());
        // A pad of 768 by 1024 gives a width of 537. The height of 100 is provisional: setting the
        // groups below fits it to the content. On phones the width from create() stays.
        panel->setFrame(QRectF(0, 0, int(shorter * 0.7), 100));
    }
    // The groups go first, since they reset the panel's choice to the default and would wipe out
    // one set earlier. They also settle the frame, which is read below for the preferred size.
    panel->setArrFilterModel(m_arrFilterModel);
    panel->setDicUsingValue(m_dicUsingValue);
    panel->setFilterDelegate(this);
    auto *content = new kit::ViewController;
    content->setView(panel);
    content->setPreferredContentSize(panel->frame().size());
    content->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
    kit::PopoverPresentationController *pop = content->popoverPresentationController();
    pop->barButtonItem = m_item;
    // The panel is small: it stays a pop-over on phones too, and a tap outside closes it.
    pop->adaptsToSheetWhenCompact = false;
    host->presentViewController(content, true);
}

void LCFilterBarBtn::setArrFilterModel(const Array &groups)
{
    // Equal groups keep the current choice; different ones drop it for the defaults.
    if (groups == m_arrFilterModel) return;
    m_arrFilterModel = groups;
    setDicUsingValue(Dict());
}

void LCFilterBarBtn::setDicUsingValue(const Dict &choice)
{
    // An empty choice stands for the default one, the first item of each group.
    m_dicUsingValue = choice.isEmpty() ? defaultChoice(m_arrFilterModel) : choice;
    resetTitle();
}

void LCFilterBarBtn::resetTitle()
{
    QString next;
    if (m_arrFilterModel.size() < 2) {
        const Value group = m_arrFilterModel.isEmpty() ? Value() : m_arrFilterModel.at(0);
        const Value items = group[kItems];
        const Array list = items.isArray() ? items.array() : Array();
        const Value current = m_dicUsingValue.value(group[kKey].toString());
        for (const Value &item : list) {
            if (item[kValue] == current) {
                next = item[kTitle].toString();
                break;
            }
        }
        // A choice that matches no item, or one with an empty title, shows the first item's title.
        // If that is empty too, the old title stays.
        if (next.isEmpty() && !list.isEmpty()) next = list.at(0)[kTitle].toString();
        if (next.isEmpty()) return;
    } else {
        next = QStringLiteral("筛选");
    }
    if (next == title()) return;
    m_title = next;
    if (m_item) m_item->setTitle(next);
}

void LCFilterBarBtn::onFilterViewChanged(LCFilterView *view)
{
    // The choice is taken over before the delegate is told, because the delegate is handed this
    // object, not the panel, and reads the choice from here.
    setDicUsingValue(view->dicUsingValue());
    if (m_filterDelegate) m_filterDelegate->onFilterViewChanged(this);
    if (kit::ViewController *host = presenter(); host && host->presentedViewController())
        host->dismissViewController(true);
}
