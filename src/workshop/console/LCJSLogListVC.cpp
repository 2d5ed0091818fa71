/*
 * Lists a snapshot of the script log and opens a chosen entry's value as text. reloadLog() takes
 * the snapshot into m_log, and the row count, the cells and the taps all read that copy. The array
 * runs from oldest to newest and the rows the other way, so cells and taps both go through
 * entryAtRow(). A tap gives the value to LCJSLogDetailVC before the push, because that screen
 * turns it into text once, while loading.
 */
#include "workshop/console/LCJSLogListVC.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/script/LCJSTool.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/views/image.h"
#include "ui/widgets/EmptyStateView.h"

namespace {

const QString kCellId = QStringLiteral("cellId");

// The value's kind under the names the log's readers know from the phone's tools.
QString kindName(const fnd::Value &value)
{
    using T = fnd::Value::Type;
    // The four number kinds share one name, and an object reports its own type name. There is no
    // default case, so a compiler can warn when a new kind is not handled here.
    switch (value.type()) {
    case T::Nil:
        return QStringLiteral("nil");
    case T::Null:
        return QStringLiteral("NSNull");
    case T::Bool:
    case T::Int:
    case T::Double:
    case T::Float:
        return QStringLiteral("NSNumber");
    case T::Text:
        return QStringLiteral("NSString");
    case T::Bytes:
        return QStringLiteral("NSData");
    case T::Date:
        return QStringLiteral("NSDate");
    case T::Array:
        return QStringLiteral("NSArray");
    case T::Dict:
        return QStringLiteral("NSDictionary");
    case T::Object:
        return value.object() ? value.object()->typeName() : QStringLiteral("nil");
    }
    return {};
}

} // namespace

void LCJSLogListVC::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("脚本日志"));
    tableView()->registerCell(kCellId, [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Value1, id);
    });
    m_empty = new ui::EmptyStateView(
        kit::icons::NoteText, QStringLiteral("暂无日志"),
        QStringLiteral("编辑书源时，规则脚本用log写下的内容\n会列在这里，最新的在最上面"), {},
        view());
    // Takes the table's frame and background so it can stand in for the table, and resizes with
    // the view.
    m_empty->setFrame(tableView()->frame());
    m_empty->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_empty->setBackgroundColor(tableView()->backgroundColor());
    reloadLog();
}

void LCJSLogListVC::clearLog()
{
    // Switching debug on again is what starts the fresh log; the reload must follow, since the
    // table shows only the snapshot.
    LCJSTool::sharedInstance().setDebug(true);
    reloadLog();
}

void LCJSLogListVC::reloadLog()
{
    // The snapshot is replaced before reloadData(), which makes the table ask for its rows again.
    m_log = LCJSTool::sharedInstance().arrLog().array();
    tableView()->reloadData();
    m_empty->setHidden(!m_log.isEmpty());
}

fnd::Value LCJSLogListVC::entryAtRow(int row) const
{
    // With 5 entries, row 0 reads index 4 and row 4 reads index 0. The row must be below the size,
    // or the index turns negative.
    return m_log.at(m_log.size() - 1 - row);
}

int LCJSLogListVC::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    return int(m_log.size());
}

kit::TableViewCell *LCJSLogListVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                  const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(kCellId, path);
    const fnd::Value entry = entryAtRow(path.row);
    // The age is taken when the cell is filled, so it does not advance while the row just stays on
    // screen.
    const double age = LCCommonTool::sharedInstance().getLastestTimeStamp() -
                       entry[QStringLiteral("timeStamp")].toDouble();
    const QString ageText = LCCommonTool::sharedInstance().getLCFormatTimeStringV1(age);
    const fnd::Value key = entry[QStringLiteral("key")];
    // An entry whose key is not text shows its age in both labels.
    cell->textLabel()->setText(key.isText() ? key.text() : ageText);
    cell->detailTextLabel()->setText(ageText);
    return cell;
}

void LCJSLogListVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                     const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // Keeps entryAtRow() within the snapshot; a screen outside a navigation stack has nowhere to
    // push the detail.
    if (path.row >= m_log.size() || !navigationController()) return;
    auto *detail = LCJSLogDetailVC::create();
    kit::TableViewCell *cell = table->cellForRowAtIndexPath(path);
    // The title is copied from the visible cell, and is empty if the table has no cell for the
    // row.
    detail->setTitle(cell ? cell->textLabel()->text() : QString());
    detail->setLog(entryAtRow(path.row)[QStringLiteral("value")]);
    navigationController()->pushViewController(detail, true);
}

QString LCJSLogDetailVC::describe(const fnd::Value &value)
{
    QString text = QStringLiteral("class name:\n%1\n\n").arg(kindName(value));
    // JSON is tried first, then the plain text form. If both fail, the text ends after the class
    // name.
    std::optional<QString> content = LCCommonTool::parseObjectToJson(value);
    if (!content) content = LCCommonTool::parseObjectToString(value);
    if (content) text += QStringLiteral("content:\n%1").arg(*content);
    return text;
}

void LCJSLogDetailVC::viewDidLoad()
{
    LCViewControllerBase::viewDidLoad();
    m_textView = new kit::TextView(view());
    m_textView->setFrame(view()->bounds());
    m_textView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_textView->setFont(kit::systemFont(17));
    m_textView->setEditable(false);
    // The value is read only here, so a later setLog() does not change the text shown.
    m_textView->setText(describe(m_log));
}
