/*
 * Lists a book's filter records and lets the user add, edit and delete them through one shared
 * dialog. Taps, the add button and a handed-over word all go through onAddEvent to showDialog,
 * whose confirm action calls commitRecord. Commits and deletions alter the record store at once,
 * refresh the list from it and set m_changed. Leaving the screen with that flag set passes the
 * records to the engine, saves them and notifies the reader.
 */
#include "readerui/tools/TextReadFilterVC.h"

#include "core/constants/AppConfig.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/query/BookQueryManager.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "reader/controllers/ReaderServices.h"
#include "storage/records/LCRecordManagerV2.h"

#include <QPointer>

using fnd::Value;

namespace readerui {

const QString TextReadFilterVC::kFileName = QStringLiteral("bookFilter.plist");

namespace {

const QString kCellId = QStringLiteral("cellId");

// Looked up on each call, so the current services must already hold a record manager whenever this
// screen touches its records.
LCRecordManagerV2 &records()
{
    return *ReaderServices::current().records;
}

} // namespace

void TextReadFilterVC::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("内容过滤"));
    m_changed = false;
    // Looked up once here, so the book key has to be set before the view loads; a later setBookKey
    // does not change the folder.
    m_bookDir = ReaderServices::current().app->getBookDirByBookKey(m_bookKey).toString();
    tableView()->registerCell(kCellId, [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Value1, id);
    });
    // The button's handler may outlive the screen, so it holds a guarded pointer that turns null
    // when the screen is destroyed.
    QPointer<TextReadFilterVC> self(this);
    setRightBarButtons(
        kit::BarButtonItem::withSystemItem(kit::SystemItem::Add, [self](kit::BarButtonItem *) {
            if (self) self->onAddEvent(Value());
        }));
    reloadData(false);
}

// The handed-over word waits until the screen has appeared, because it opens a dialog on top of
// it. It is copied and cleared first, so coming back to the screen does not open the dialog again.
void TextReadFilterVC::viewDidAppear(bool animated)
{
    LCTableViewControllerBase_Group::viewDidAppear(animated);
    if (!m_keyWord.isEmpty()) {
        const QString word = m_keyWord;
        m_keyWord.clear();
        onAddEvent(word);
    }
}

void TextReadFilterVC::viewWillDisappear(bool animated)
{
    LCTableViewControllerBase_Group::viewWillDisappear(animated);
    if (!m_changed || m_bookDir.isEmpty()) return;
    // Cleared before the work, so a second disappearance without further edits does nothing.
    m_changed = false;
    const Value list = records().getRecordsByFileName(kFileName, m_bookDir, 1);
    // The engine gets the new filter before the notification goes out, so a reader that typesets
    // in response already works with it.
    ReaderServices::current().engine->updateContentFilter(m_bookKey, list);
    records().saveByFileName(kFileName, m_bookDir, false, true);
    fnd::NotificationCenter::defaultCenter().post(
        QStringLiteral("dNotifyName_ReadView_ResetContent"));
}

void TextReadFilterVC::reloadData(bool reloadTable)
{
    const Value list =
        m_bookDir.isEmpty() ? Value() : records().getRecordsByFileName(kFileName, m_bookDir, 1);
    // Anything but an array, such as the null value used without a book folder, becomes an empty
    // array, so the list always holds an array.
    setArrBaseData(list.isArray() ? list : Value(fnd::Array()));
    if (reloadTable && viewVisible()) tableView()->reloadData();
}

// A record opens with its own text as the original, which marks an edit. Plain text is looked up
// first: if a record for it exists, the dialog shows its replacement and edits it, otherwise the
// original stays empty and the entry counts as new. Any other value, like the add button's null,
// opens an empty dialog.
void TextReadFilterVC::onAddEvent(const Value &argument)
{
    if (argument.isDict()) {
        const QString text = argument[kRecordKeyKey].toString();
        showDialog(text, argument[kRecordKeyContent].toString(), text);
        return;
    }
    if (argument.isText()) {
        const QString text = argument.toString().trimmed();
        const Value existing =
            text.isEmpty() ? Value() : records().getRecordByFileName(kFileName, text, m_bookDir);
        showDialog(text, existing[kRecordKeyContent].toString(),
                   existing.isDict() ? text : QString());
        return;
    }
    showDialog(QString(), QString(), QString());
}

// original is not shown; it travels with the confirm action so that commitRecord can tell an edit
// from a new entry after the user has changed the text.
void TextReadFilterVC::showDialog(const QString &text, const QString &replacement,
                                  const QString &original)
{
    auto *alert =
        new kit::AlertController(QStringLiteral("请输入要过滤的内容"), QStringLiteral("请谨慎使用"),
                                 kit::AlertController::Alert);
    alert->addTextField([text](kit::TextField *field) {
        field->setPlaceholder(QStringLiteral("要过滤的内容"));
        field->setText(text);
    });
    alert->addTextField([replacement](kit::TextField *field) {
        field->setPlaceholder(QStringLiteral("替换内容，可空"));
        field->setText(replacement);
    });
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    QPointer<kit::AlertController> guard(alert);
    QPointer<TextReadFilterVC> self(this);
    alert->addAction(new kit::AlertAction(QStringLiteral("确定"), kit::AlertAction::Default,
                                          [guard, self, original](kit::AlertAction *) {
                                              // Both the dialog and the screen may be gone by the
                                              // time the action runs, and the two fields are read
                                              // by position: 0 is the text, 1 the replacement.
                                              if (!guard || !self || guard->textFields().size() < 2)
                                                  return;
                                              self->commitRecord(guard->textFields().at(0)->text(),
                                                                 guard->textFields().at(1)->text(),
                                                                 original);
                                          }));
    presentViewController(alert, true);
}

void TextReadFilterVC::commitRecord(const QString &typed, const QString &replacement,
                                    const QString &original)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    kit::View *hudView = navigationController() ? navigationController()->view() : view();
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        tool.showHudText(QStringLiteral("无内容"), hudView);
        return;
    }
    LCRecordManagerV2 &store = records();
    // Either key makes this an edit: with 30 records, changing "a" to "b" passes because "a" is
    // found, while a new "b" with no original is refused below.
    const bool known =
        store.getRecordByFileName(kFileName, text, m_bookDir).isDict() ||
        (!original.isEmpty() && store.getRecordByFileName(kFileName, original, m_bookDir).isDict());
    // Only the number of records matters here, not their order.
    const Value list = store.getRecordsByFileName(kFileName, m_bookDir, 0);
    if (!known && list.isArray() && list.array().size() >= kMaxRecords) {
        tool.showHudTextDetailView(QStringLiteral("不能再加了"),
                                   QStringLiteral("为安全与性能考虑，限制30条记录，请删除一些旧的"),
                                   hudView);
        return;
    }
    // An edit that changes the text replaces the record it started from.
    if (!original.isEmpty() && original != text)
        store.removeRecordByKey(original, kFileName, m_bookDir);
    // The replacement is trimmed too, so one made only of spaces is stored as empty.
    store.addRecordWithContent(replacement.trimmed(), text, kFileName, m_bookDir, true);
    reloadData(true);
    // Set only after a record was stored; the early returns above leave the flag as it was.
    m_changed = true;
}

// The list is refreshed without reloading the table, so it is already one row shorter when the
// table is told to animate that row out.
void TextReadFilterVC::deleteRow(int row)
{
    const Value record = arrBaseData().at(row);
    if (!record.isDict()) return;
    records().removeRecordByRecord(record, kFileName, m_bookDir);
    reloadData(false);
    tableView()->deleteRowsAtIndexPaths({kit::IndexPath{0, row}}, kit::RowAnimation::Automatic);
    m_changed = true;
}

kit::TableViewCell *TextReadFilterVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                     const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(kCellId, path);
    const Value record = arrBaseData().at(path.row);
    cell->textLabel()->setText(record[kRecordKeyKey].toString());
    cell->detailTextLabel()->setText(record[kRecordKeyContent].toString());
    return cell;
}

void TextReadFilterVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                        const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // The row's value is a record, so the dialog opens as an edit with both fields filled in.
    onAddEvent(arrBaseData().at(path.row));
}

std::vector<kit::TableViewRowAction>
TextReadFilterVC::tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &)
{
    QPointer<TextReadFilterVC> self(this);
    return {kit::TableViewRowAction::deletion([self](const kit::IndexPath &path) {
        if (self) self->deleteRow(path.row);
    })};
}

} // namespace readerui
