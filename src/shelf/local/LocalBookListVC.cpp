/*
 * Lists the books whose source in use is the local text source, opens them in the reader and
 * deletes them from the shelf. The list is filtered afresh each time the screen is about to
 * appear, so later imports and removals show up. The filtered array is separate from the shelf,
 * which is why a deletion has to update both.
 */
#include "shelf/local/LocalBookListVC.h"

#include "core/constants/AppConfig.h"
#include "engine/records/BookRecord.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/local/LocalTextImport.h"
#include "shelf/ShelfServices.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

void LocalBookListVC::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("本地资源列表"));
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Value1, id);
    });
}

void LocalBookListVC::viewWillAppear(bool animated)
{
    LCTableViewControllerBase_Group::viewWillAppear(animated);
    fnd::Array rows;
    for (const fnd::Value &book : ShelfServices::current().shelf->getBooksByGroupKey()) {
        // Both conditions must hold: a book switched to another source drops out, and so does one
        // whose added time is 100 or less.
        if (BookRecord{book}.useSName() == shelf::kLocalSourceName &&
            BookRecord{book}.addedTime() > 100)
            rows.append(book);
    }
    setArrBaseData(rows);
    tableView()->reloadData();
}

kit::TableViewCell *LocalBookListVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                    const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const fnd::Value book = arrBaseData().at(path.row);
    cell->textLabel()->setText(book[QStringLiteral("bookName")].toString());
    cell->detailTextLabel()->setText(book[QStringLiteral("author")].toString());
    return cell;
}

void LocalBookListVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // The empty string and empty value name no position to open. Without a host the tap only
    // deselects the row.
    if (ui::AppHost *host = ui::UiServices::current().host)
        host->openReader(arrBaseData().at(path.row).dict(), QString(), fnd::Value());
}

void LocalBookListVC::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *table,
                                                                   kit::EditingStyle style,
                                                                   const kit::IndexPath &path)
{
    const ShelfServices &services = ShelfServices::current();
    // Other editing styles and rows past the end of the array change nothing.
    if (style != kit::EditingStyle::Delete || !arrBaseData().isArray() ||
        path.row >= arrBaseData().array().size())
        return;
    const fnd::Value book = arrBaseData().at(path.row);
    QString group;
    // The lookup also fills in the group that deleteBooks() needs. A book no longer on the shelf
    // skips that call, but its row is still removed below.
    if (services.shelf->getBookByBookKey(services.app->getBookKey(book).toString(), &group)
            .isDict())
        services.shelf->deleteBooks(fnd::Array{book}, group);
    // The array must lose the book before the table animates the row away, so that their row
    // counts agree.
    arrBaseData().array().removeAt(path.row);
    table->deleteRowsAtIndexPaths({path}, kit::RowAnimation::Fade);
}
