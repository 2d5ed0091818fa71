/*
 * Shows one book's bookmarks from an array of sections, each of them an array of bookmarks, which
 * the table methods index by section and then by row. The book must be set before the view loads:
 * viewDidLoad() reads it through reloadMarks(), and the setter alone does not refresh the list.
 * After a deletion reloadMarks() runs again, so the rows follow the stored list.
 */
#include "shelf/history/BookMarkCon.h"

#include "core/constants/AppConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/records/ReadingRecord.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/ShelfServices.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

namespace {

const QString kContent = QStringLiteral("lcrecordkey_content");

} // namespace

void BookMarkCon::viewDidLoad()
{
    LCTableViewControllerBase_Plain::viewDidLoad();
    setTitle(QStringLiteral("书签"));
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Default, id);
    });
    reloadMarks();
}

void BookMarkCon::reloadMarks()
{
    const ShelfServices &services = ShelfServices::current();
    const QString key = services.app->getBookKey(m_dicFatBook).toString();
    // A book without a key gets an empty list, and the shelf is not asked for one.
    setArrBaseData(key.isEmpty() ? fnd::Array() : services.shelf->getBookMarkList(key));
    tableView()->reloadData();
}

fnd::Value BookMarkCon::markAt(const kit::IndexPath &path)
{
    return arrBaseData().at(path.section).at(path.row);
}

// The current time is passed in, so the text depends only on the arguments and the formatter. A
// progress of 0.42 shows as 42%, while 0 or less shows as 1%.
QString BookMarkCon::rowText(const fnd::Value &bookMark, double now)
{
    const fnd::Value content = bookMark[kContent];
    const ReadingRecord mark{content};
    const double progress = mark.progress();
    // %s takes UTF-8 here, and the temporary byte array lives until the whole expression ends. The
    // description is appended outside the format, so a percent sign in it stays plain text.
    return QString::asprintf("时间:%s 在该章节的位置:%.0f%%\n",
                             LCCommonTool::sharedInstance()
                                 .getLCFormatTimeStringV1(now - mark.time())
                                 .toUtf8()
                                 .constData(),
                             progress > 0 ? progress * 100 : 1.0) +
           content[QStringLiteral("desc")].toString();
}

int BookMarkCon::numberOfSectionsInTableView(kit::TableView *)
{
    return arrBaseData().isArray() ? int(arrBaseData().array().size()) : 0;
}

int BookMarkCon::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    return int(arrBaseData().at(section).array().size());
}

QString BookMarkCon::tableViewTitleForHeaderInSection(kit::TableView *, int section)
{
    // The first bookmark can speak for the section because its bookmarks share a chapter.
    return ReadingRecord{arrBaseData().at(section).at(0)[kContent]}.cpTitle();
}

kit::TableViewCell *BookMarkCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    cell->textLabel()->setTextColor(ShelfServices::current().app->bookShelfDesColor().current());
    // Zero lifts the line limit; rowText() puts the description on a new line.
    cell->textLabel()->setNumberOfLines(0);
    cell->textLabel()->setText(
        rowText(markAt(path), LCCommonTool::sharedInstance().getLastestTimeStamp()));
    return cell;
}

void BookMarkCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                   const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // The bookmark's content record goes along as the position to open. Without a host the tap
    // only deselects the row.
    if (ui::AppHost *host = ui::UiServices::current().host)
        host->openReader(m_dicFatBook, QString(), markAt(path)[kContent]);
}

void BookMarkCon::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *,
                                                               kit::EditingStyle style,
                                                               const kit::IndexPath &path)
{
    const ShelfServices &services = ShelfServices::current();
    if (style != kit::EditingStyle::Delete) return;
    services.records->removeRecordByRecord(markAt(path), QStringLiteral("bookMark2.plist"),
                                           services.app->getBookDir(m_dicFatBook).toString());
    // Reloading instead of removing one row rebuilds the sections and their headers too, which
    // matters when a chapter loses its last bookmark.
    reloadMarks();
}
