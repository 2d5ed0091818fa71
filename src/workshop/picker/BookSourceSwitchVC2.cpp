/*
 * Lets the user pick one source from a searchable list. pickSource() creates the picker, hands it
 * the current name and the callback, and presents it in a navigation controller of its own. A tap
 * only moves the chosen name and its checkmark; the confirm button reports the name through
 * switchDelegate, while cancelling dismisses the picker without a report.
 */
#include "workshop/picker/BookSourceSwitchVC2.h"

#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "workshop/WorkshopServices.h"

#include <QPointer>

namespace {

// The search text of the last picker released.
QString g_lastSearch;

} // namespace

BookSourceSwitchVC2::~BookSourceSwitchVC2()
{
    // Saved after confirming and cancelling alike. An empty text is saved too, so a cleared search
    // stays cleared in the next picker.
    if (searchBar()) g_lastSearch = searchBar()->text();
}

void BookSourceSwitchVC2::viewDidLoad()
{
    ConfigSourceListBase::viewDidLoad();
    setTitle(QStringLiteral("切换站点"));
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        cell->setSelectionStyle(kit::SelectionStyle::None);
        return cell;
    });
    QPointer<BookSourceSwitchVC2> self(this);
    setRightBarButtons(kit::BarButtonItem::withTitle(
        QStringLiteral("确定"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
            if (self) self->onOkBtnEvent();
        }));
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withTitle(
        QStringLiteral("取消"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
            if (self) self->onCancelBtnEvent();
        }));
    // Set before the reload in viewWillAppear(), so the first rows can already follow the
    // remembered search.
    if (!g_lastSearch.isEmpty()) searchBar()->setText(g_lastSearch);
    setEnableFilter(1);
}

void BookSourceSwitchVC2::viewWillAppear(bool animated)
{
    // Read before the base call, so the answer cannot be altered by what the base does on
    // appearing.
    const bool first = firstShow();
    ConfigSourceListBase::viewWillAppear(animated);
    if (!first) return;
    reloadData();
    // With no current source there is no row to bring into view.
    if (m_useSourceName.isEmpty() || !arrBaseData().isArray()) return;
    const fnd::Array sections = arrBaseData().array();
    for (qsizetype section = 0; section < sections.size(); ++section) {
        const fnd::Array rows = sections.at(section).array();
        for (qsizetype row = 0; row < rows.size(); ++row) {
            if (rows.at(row).toString() != m_useSourceName) continue;
            const kit::IndexPath path{int(section), int(row)};
            // The scroll is queued and runs after this call has returned; the picker may be gone
            // by then, hence the weak pointer. A current source hidden by the search matches no
            // row, and the list stays where it is.
            fnd::dispatch::async(fnd::dispatch::Queue::Main,
                                 [self = QPointer<BookSourceSwitchVC2>(this), path] {
                                     if (self)
                                         self->tableView()->scrollToRowAtIndexPath(
                                             path, kit::ScrollPosition::Middle, false);
                                 });
            return;
        }
    }
}

kit::TableViewCell *BookSourceSwitchVC2::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const QString name = nameAt(path);
    BookSourceModelManager &store = *workshop::WorkshopServices::current().store;
    const fnd::Value desc = modelAt(path)[QStringLiteral("desc")];
    cell->textLabel()->setText(
        store.sourceTypeEmojiBySourceName(name) + QStringLiteral(" ") + name +
        (desc.isNothing() ? QString() : QStringLiteral("(%1)").arg(desc.toString())));
    // Both cases are set, since a reused cell may still carry a checkmark.
    cell->setAccessoryType(name == m_useSourceName ? kit::AccessoryType::Checkmark
                                                   : kit::AccessoryType::None);
    return cell;
}

void BookSourceSwitchVC2::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                           const kit::IndexPath &path)
{
    m_useSourceName = nameAt(path);
    // The whole table is reloaded because the checkmark must also leave the former row, whose
    // position is not kept.
    table->reloadData();
}

void BookSourceSwitchVC2::onOkBtnEvent()
{
    // The report comes before the dismissal, while the picker and its chosen name still exist.
    if (switchDelegate) switchDelegate(this);
    dismissViewController(true);
}

void BookSourceSwitchVC2::onCancelBtnEvent()
{
    dismissViewController(true);
}

namespace workshop {

void SourcePickerScreen::pickSource(kit::ViewController *from, const QString &actionType,
                                    const QString &current,
                                    std::function<void(const QString &name)> chosen)
{
    // Without a presenting screen nothing opens and chosen is not called.
    if (!from) return;
    BookSourceSwitchVC2 *picker = BookSourceSwitchVC2::create();
    picker->setActionType(actionType);
    picker->setUseSourceName(current);
    // Confirming without a tap reports the current name again, so the callback must accept an
    // unchanged choice.
    picker->switchDelegate = [chosen = std::move(chosen)](BookSourceSwitchVC2 *vc) {
        if (chosen) chosen(vc->useSourceName());
    };
    from->presentViewController(new kit::NavigationController(picker), true);
}

} // namespace workshop
