/*
 * Lists the shelf's groups, lets the user pick the current one and, in edit mode, add or delete
 * groups. The rows come from a sorted snapshot of the group keys that reloadData() takes from
 * m_bookShelf, and keyAt() turns a row back into its key. Changes go to m_bookShelf, are saved and
 * are followed by reloadData(), since the snapshot does not follow the groups by itself.
 */
#include "shelf/BookShelfListVC.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/controls/text_input.h"
#include "shelf/ShelfServices.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <QPointer>

#include <algorithm>

namespace shelf {

// Keys are text but sorted by numeric value, so "10" comes after "9" instead of before "2". A key
// that is not a number counts as 0, and the stable sort leaves equal values in the order the group
// manager gave them.
QStringList sortedGroupKeys(const LCRecordGroupManagerV3 &groups)
{
    QStringList keys = groups.dicAllGroup().keys();
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return a.toDouble() < b.toDouble();
    });
    return keys;
}

} // namespace shelf

void BookShelfListVC::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("书架分组"));
    // Borrowed from the shelf manager and set before reloadData() below, which shows an empty list
    // while this is null.
    m_bookShelf = &ShelfServices::current().shelf->bookShelf();
    QPointer<BookShelfListVC> self(this);
    m_editBtn = kit::BarButtonItem::withTitle(QStringLiteral("编辑"), kit::BarButtonItem::Plain,
                                              [self](kit::BarButtonItem *) {
                                                  if (self)
                                                      self->setEditing(!self->isEditing(), true);
                                              });
    m_addBtn = kit::BarButtonItem::withTitle(QStringLiteral("新增"), kit::BarButtonItem::Plain,
                                             [self](kit::BarButtonItem *) {
                                                 if (self) self->onAddEvent();
                                             });
    // Adding belongs to edit mode: setEditing() switches this button on and off along with the
    // table.
    m_addBtn->setEnabled(false);
    setRightBarButtons(BarItems{m_editBtn, m_addBtn});
    // Registered before the first reload, because the cell method dequeues by this identifier.
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Default, id);
    });
    reloadData();
}

void BookShelfListVC::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    tableView()->setEditing(editing, animated);
    m_editBtn->setTitle(editing ? QStringLiteral("完成") : QStringLiteral("编辑"));
    m_addBtn->setEnabled(editing);
}

// Has to run after a change to the groups; until then keyAt() answers from the old order and a row
// could name the wrong group.
void BookShelfListVC::reloadData()
{
    setArrBaseData(m_bookShelf ? fnd::Value::fromStringList(shelf::sortedGroupKeys(*m_bookShelf))
                               : fnd::Array());
    tableView()->reloadData();
}

QString BookShelfListVC::keyAt(int row)
{
    return arrBaseData().isArray() ? arrBaseData().array().at(row).toString() : QString();
}

kit::TableViewCell *BookShelfListVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                    const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const QString key = keyAt(path.row);
    const fnd::Value items = m_bookShelf ? m_bookShelf->itemsByGroupKey(key) : fnd::Value();
    const QString title = m_bookShelf ? m_bookShelf->titleByGroupKey(key).toString() : QString();
    // Shows the title with its number of books, such as "小说(3本)"; a group whose items are not a
    // dictionary counts as 0.
    cell->textLabel()->setText(
        QStringLiteral("%1(%2本)").arg(title).arg(items.isDict() ? items.dict().size() : 0));
    BookShelfManager *shelf = ShelfServices::current().shelf;
    const bool current = shelf && shelf->curGroupKey() == key;
    cell->setAccessoryType(current ? kit::AccessoryType::Checkmark : kit::AccessoryType::None);
    return cell;
}

// The default group cannot be deleted, as it is where the books of a deleted group are moved.
bool BookShelfListVC::tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &path)
{
    return m_bookShelf && keyAt(path.row) != m_bookShelf->defaultGroupKey();
}

void BookShelfListVC::onAddEvent()
{
    auto *alert = new kit::AlertController(QStringLiteral("请输入新书架名称"), QString(),
                                           kit::AlertController::Alert);
    alert->addTextField();
    QPointer<BookShelfListVC> self(this);
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    alert->addAction(new kit::AlertAction(
        QStringLiteral("确定"), kit::AlertAction::Default, [self, guard](kit::AlertAction *) {
            // The action may run after the screen or the alert has gone, so both are checked
            // before the text field is read.
            if (!self || !guard || guard->textFields().empty()) return;
            const QString text = guard->textFields().front()->text();
            // The next alert may only come once this one has gone.
            QMetaObject::invokeMethod(
                self,
                [self, text] {
                    if (self) self->createNewBookShelfByTitle(text);
                },
                Qt::QueuedConnection);
        }));
    presentViewController(alert, true);
}

// Surrounding spaces are dropped, so " 科幻 " is stored as "科幻". A name with nothing else in it
// opens the prompt again, which is why the caller waits for the first alert to go.
void BookShelfListVC::createNewBookShelfByTitle(const QString &title)
{
    const QString name = title.trimmed();
    if (name.isEmpty()) {
        onAddEvent();
        return;
    }
    if (!m_bookShelf) return;
    m_bookShelf->addGroupByGroupKey(QString(), name);
    m_bookShelf->saveWithInterval(0);
    reloadData();
}

void BookShelfListVC::deleteBookShelfByKey(const QString &groupKey)
{
    if (!m_bookShelf) return;
    m_bookShelf->removeGroupByGroupKey(groupKey, true);
    m_bookShelf->saveWithInterval(0);
    reloadData();
}

void BookShelfListVC::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *,
                                                                   kit::EditingStyle style,
                                                                   const kit::IndexPath &path)
{
    if (style != kit::EditingStyle::Delete || !m_bookShelf) return;
    // The confirmation keeps the key, not the row: the list may be reloaded before the user
    // answers, and a row number could then point at another group.
    const QString key = keyAt(path.row);
    QPointer<BookShelfListVC> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, QStringLiteral("确定删除'%1'").arg(m_bookShelf->titleByGroupKey(key).toString()),
        QStringLiteral("该书架里面的书本将会移到默认书架中，不会一起删除"), QStringLiteral("取消"),
        QStringLiteral("确定"), nullptr, [self, key](kit::AlertAction *) {
            if (self) self->deleteBookShelfByKey(key);
        });
}

void BookShelfListVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // In edit mode a tap only clears the row's highlight, so managing groups does not switch the
    // shelf or leave the screen.
    if (m_editing) return;
    // Set before the pop, so the group has already changed when the screen below comes back.
    ShelfServices::current().shelf->setCurGroupKey(keyAt(path.row));
    if (kit::NavigationController *nav = navigationController()) nav->popViewController(true);
}
