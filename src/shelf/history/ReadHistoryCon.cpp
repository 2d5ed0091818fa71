/*
 * Lists the reading history and lets the user delete one entry, clear them all or open a book's
 * details. The rows are fetched again each time the screen is about to appear, so changes made
 * elsewhere show on return. Deleting and clearing change the database first and then the array
 * behind the table, without a new fetch. Handlers kept by buttons, row actions and the alert hold
 * weak pointers, since they may run after the screen is gone.
 */
#include "shelf/history/ReadHistoryCon.h"

#include "ui/routing/LCControllerManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/ShelfServices.h"
#include "storage/database/BookDbManager.h"

#include <QPointer>

void ReadHistoryCon::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("阅读记录"));
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Value1, id);
    });
}

void ReadHistoryCon::viewWillAppear(bool animated)
{
    LCTableViewControllerBase_Group::viewWillAppear(animated);
    // One time is taken for the whole list, so the ages of all rows are measured from the same
    // moment, however late a row is scrolled into view.
    m_curTime = LCCommonTool::sharedInstance().getLastestTimeStamp();
    BookDbManager *db = ShelfServices::current().db;
    // Without a database the list is empty.
    setArrBaseData(db ? db->readHistorys() : fnd::Value(fnd::Array()));
    QPointer<ReadHistoryCon> self(this);
    setRightBarButtons(kit::BarButtonItem::withTitle(
        QStringLiteral("清空"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
            if (self) self->onClearEvent();
        }));
    tableView()->reloadData();
}

kit::TableViewCell *ReadHistoryCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                   const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const fnd::Value row = arrBaseData().at(path.row);
    const QString name = row[QStringLiteral("bookName")].toString();
    const QString author = row[QStringLiteral("author")].toString();
    cell->textLabel()->setText(author.isEmpty() ? name : name + QStringLiteral("(%1)").arg(author));
    // The time is read as text and then converted; missing or unreadable text gives 0. With the
    // screen's time at 5000 and a row created at 4400, the formatter gets 600.
    const double created = row[QStringLiteral("createdTime")].toString().toDouble();
    cell->detailTextLabel()->setText(
        LCCommonTool::sharedInstance().getLCFormatTimeStringV1(m_curTime - created));
    return cell;
}

std::vector<kit::TableViewRowAction>
ReadHistoryCon::tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &)
{
    QPointer<ReadHistoryCon> self(this);
    return {kit::TableViewRowAction::deletion([self](const kit::IndexPath &path) {
        if (self) self->deleteRow(path.row);
    })};
}

// A row outside the array is ignored. The order matters: the database call needs the key from the
// row, so it comes before the removal, and the array must shrink before the table animates so that
// their row counts agree.
void ReadHistoryCon::deleteRow(int row)
{
    if (!arrBaseData().isArray() || row < 0 || row >= arrBaseData().array().size()) return;
    ShelfServices::current().db->deleteHistory(
        arrBaseData().at(row)[QStringLiteral("bookKey")].toString());
    arrBaseData().array().removeAt(row);
    tableView()->deleteRowsAtIndexPaths({kit::IndexPath{0, row}}, kit::RowAnimation::Automatic);
}

void ReadHistoryCon::onClearEvent()
{
    QPointer<ReadHistoryCon> self(this);
    // Only the confirming button has a handler; cancelling passes nullptr and leaves the history
    // as it is.
    LCInterfaceTool::sharedInstance().showAlert(
        this, QStringLiteral("确定要清空？"), QStringLiteral("删除后不可恢复，请谨慎操作"),
        QStringLiteral("取消"), QStringLiteral("确定"), nullptr, [self](kit::AlertAction *) {
            if (!self) return;
            ShelfServices::current().db->clearHistorys();
            self->setArrBaseData(fnd::Array());
            self->tableView()->reloadData();
        });
}

void ReadHistoryCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                      const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    if (!navigationController()) return;
    // The detail screen is looked up by class name, so it can be absent. The user then gets a
    // notice and nothing is pushed.
    kit::ViewController *detail =
        LCControllerManager::sharedInstance().get(QStringLiteral("BookDetailController"), {});
    if (!detail) {
        LCControllerManager::showNotSupported();
        return;
    }
    // The book is set before the push, so it is there when the screen comes up. The deep copy
    // keeps the detail screen's changes out of this list's row.
    kit::Registry::setValue(detail, QStringLiteral("dicBook"),
                            arrBaseData().at(path.row).dict().deepCopy());
    navigationController()->pushViewController(detail, true);
}
