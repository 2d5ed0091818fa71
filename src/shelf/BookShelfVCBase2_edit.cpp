// Edit mode of the bookshelf: the toolbar, selection, invert, move, delete and pin.

#include "shelf/BookShelfVCBase.h"

#include "core/constants/AppConfig.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/BookRecord.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "shelf/cells/BookShelfCells.h"
#include "shelf/ShelfServices.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

#include <QPointer>

namespace {

kit::BarButtonItem *flexible()
{
    // Makes a new spacer at each call, because the toolbar needs several separate ones.
    return kit::BarButtonItem::withSystemItem(kit::SystemItem::FlexibleSpace);
}

} // namespace

void BookShelfVCBase2::onChangeEditStatus()
{
    // The long press and the edit notification both end up here, so either one enters edit mode
    // and either one leaves it.
    setEditing(!m_editing, true);
}

void BookShelfVCBase2::buildEditToolbar()
{
    // The buttons may outlive the screen, so each action goes through this pointer and is dropped
    // when the screen is gone.
    QPointer<BookShelfVCBase2> self(this);
    auto item = [self](const QString &title,
                       std::function<void(BookShelfVCBase2 *, kit::BarButtonItem *)> act) {
        return kit::BarButtonItem::withTitle(title, kit::BarButtonItem::Plain,
                                             [self, act](kit::BarButtonItem *b) {
                                                 if (self) act(self, b);
                                             });
    };
    kit::BarButtonItem *remove =
        item(QStringLiteral("删除"),
             [](BookShelfVCBase2 *vc, kit::BarButtonItem *) { vc->onDeleteEvent(); });
    kit::BarButtonItem *move =
        item(QStringLiteral("移动"),
             [](BookShelfVCBase2 *vc, kit::BarButtonItem *b) { vc->onMoveEvent(b->view()); });
    kit::BarButtonItem *invert =
        item(QStringLiteral("反选"),
             [](BookShelfVCBase2 *vc, kit::BarButtonItem *) { vc->onSelectAllEvent(); });
    kit::BarButtonItem *done =
        item(QStringLiteral("完成"),
             [](BookShelfVCBase2 *vc, kit::BarButtonItem *) { vc->onEndEditEvent(); });
    m_toolbarItems = {flexible(), remove,     flexible(), move,      flexible(),
                      invert,     flexible(), done,       flexible()};
    setToolbarItems(m_toolbarItems);
    // These two need a selection, and resetToolBarBtnStatus enables or disables them. Invert and
    // done stay usable with nothing selected.
    m_arrToolBarBtn = {remove, move};
}

void BookShelfVCBase2::setEditing(bool editing, bool animated)
{
    // Set before the views are touched, because the selection handlers read it to tell selecting
    // from opening.
    m_editing = editing;
    if (ui::AppHost *host = ui::UiServices::current().host) host->showAudioMiniBar(!editing);
    if (scrollViewType() == 1) {
        if (auto *grid = dynamic_cast<BookShelfCollectionView *>(collectionView())) {
            // Books selected in edit mode must not stay marked after it, when a tap means opening
            // a book. The grid's selection is therefore cleared by hand on leaving.
            if (!editing) {
                for (const kit::IndexPath &path : grid->indexPathsForSelectedItems())
                    grid->deselectItemAtIndexPath(path, false);
            }
            grid->setEditingCustom(editing);
        }
    } else if (kit::TableView *table = tableView()) {
        table->setEditing(editing, animated);
    }
    // Built once, at the first entry, and kept for later ones. It has to come before the toolbar
    // is shown and before the reset below, which would otherwise find no buttons to disable.
    if (editing && m_arrToolBarBtn.empty()) buildEditToolbar();
    if (kit::NavigationController *nav = navigationController())
        nav->setToolbarHidden(!editing, animated);
    resetToolBarBtnStatus();
}

void BookShelfVCBase2::resetToolBarBtnStatus()
{
    // Asks the view for its selection instead of keeping a count, so it has to be called after
    // each change of selection. Before the toolbar exists the loop has nothing to go through.
    const bool any = !indexPathsForSelectedItems().empty();
    for (kit::BarButtonItem *b : m_arrToolBarBtn)
        b->setEnabled(any);
}

void BookShelfVCBase2::onEndEditEvent()
{
    setEditing(false, true);
}

void BookShelfVCBase2::selectRow(int row, bool selected)
{
    const kit::IndexPath path{0, row};
    if (scrollViewType() == 1) {
        if (selected)
            collectionView()->selectItemAtIndexPath(path, false, kit::ScrollPosition::None);
        else
            collectionView()->deselectItemAtIndexPath(path, false);
    } else if (selected) {
        tableView()->selectRowAtIndexPath(path, false, kit::ScrollPosition::None);
    } else {
        tableView()->deselectRowAtIndexPath(path, false);
    }
}

void BookShelfVCBase2::onSelectAllEvent()
{
    // The selection is copied before the loop changes it. With four books and rows 0 and 2
    // selected, rows 1 and 3 end up selected; with none selected, the result is all four.
    const std::vector<kit::IndexPath> selected = indexPathsForSelectedItems();
    const int count = arrBaseData().isArray() ? int(arrBaseData().array().size()) : 0;
    for (int row = 0; row < count; ++row) {
        const bool was =
            std::find(selected.begin(), selected.end(), kit::IndexPath{0, row}) != selected.end();
        selectRow(row, !was);
    }
    // One refresh after the loop is enough, as selectRow leaves the toolbar alone.
    resetToolBarBtnStatus();
}

fnd::Array BookShelfVCBase2::booksAt(const std::vector<kit::IndexPath> &paths)
{
    // Collects the books in the order of the paths. The alerts keep these books and not just row
    // numbers, because the shelf may change while an alert is open.
    fnd::Array books;
    for (const kit::IndexPath &path : paths)
        books.append(bookAt(path.row));
    return books;
}

void BookShelfVCBase2::onMoveEvent(kit::View *sender)
{
    BookShelfManager *shelf = ShelfServices::current().shelf;
    if (!shelf) return;
    const std::vector<kit::IndexPath> paths = indexPathsForSelectedItems();
    const fnd::Array books = booksAt(paths);
    // The source group is fixed here, when the alert opens, and not when a target is chosen.
    const QString current = shelf->curGroupKey();
    LCRecordGroupManagerV3 &groups = shelf->bookShelf();
    QStringList titles;
    QStringList keys;
    // titles and keys grow together, so the index of a button is also the index of its key. With
    // groups "0", "5" and "7" and "5" current, keys holds "0" and "7", and index 1 means "7".
    for (const auto &[key, group] : groups.dicAllGroup()) {
        if (key == current) continue;
        const fnd::Value items = groups.itemsByGroupKey(key);
        titles.append(groups.titleByGroupKey(key).toString() +
                      QStringLiteral("(%1本)").arg(items.isDict() ? items.dict().size() : 0));
        keys.append(key);
    }
    QPointer<BookShelfVCBase2> self(this);
    LCInterfaceTool::AlertSource source;
    if (sender) source = sender;
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, source, QStringLiteral("将书本移到书架"), QString(), QStringLiteral("取消"),
        titles, nullptr, [self, books, paths, keys, current](kit::AlertAction *action) {
            auto *chosen = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            BookShelfManager *shelf = ShelfServices::current().shelf;
            // An index outside keys ends the action without moving anything: with two target
            // groups, -1 and 2 are both refused. The shelf is fetched again because the choice is
            // made later than this method runs.
            if (!self || !chosen || !shelf || chosen->nParam1() < 0 ||
                chosen->nParam1() >= keys.size())
                return;
            shelf->moveBook(books, current, keys.at(chosen->nParam1()));
            // The books are moved first, then the rows are read again, and only then are the cells
            // removed. Removing the cells earlier would leave the view out of step with its rows.
            self->reloadRows();
            self->deleteItemsAtIndexPaths(paths);
            self->resetToolBarBtnStatus();
        });
}

void BookShelfVCBase2::onDeleteEvent(std::optional<kit::IndexPath> swiped)
{
    // A swipe deletes its own row, whatever else is selected. The toolbar button passes no path
    // and so deletes the selection.
    const std::vector<kit::IndexPath> paths =
        swiped ? std::vector<kit::IndexPath>{*swiped} : indexPathsForSelectedItems();
    const fnd::Array books = booksAt(paths);
    bool playing = false;
    if (ui::AppHost *host = ui::UiServices::current().host) {
        const fnd::Value audioBook = host->activeAudioBook();
        // Worked out before the question is asked, while the books are still on the shelf. One
        // match among several books is enough.
        for (const fnd::Value &book : books)
            playing = playing || (audioBook.isDict() && book.dict().same(audioBook.dict()));
    }
    QPointer<BookShelfVCBase2> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, QStringLiteral("确定删除书本？"),
        QStringLiteral("删除书本将会把章节文件和阅读记录删除"), QStringLiteral("取消"),
        QStringLiteral("确定"), nullptr, [self, books, paths, playing](kit::AlertAction *) {
            const ShelfServices &s = ShelfServices::current();
            if (!self) return;
            const qsizetype before = self->arrBaseData().array().size();
            s.shelf->deleteBooks(books, s.shelf->curGroupKey());
            self->reloadRows();
            // The cells go only if the number of rows really changed. Of ten books with two
            // deleted, eight remain and two cells are removed; if there are still ten, the view is
            // left as it is.
            if (self->arrBaseData().array().size() != before) self->deleteItemsAtIndexPaths(paths);
            self->resetToolBarBtnStatus();
            ui::AppHost *host = ui::UiServices::current().host;
            // The player is cleared after the deletion, and only when the user has confirmed it.
            // Cancelling leaves the audio book playing.
            if (playing && host) host->clearActiveAudioReader();
        });
}

std::vector<kit::TableViewRowAction>
BookShelfVCBase2::tableViewEditActionsForRowAtIndexPath(kit::TableView *,
                                                        const kit::IndexPath &path)
{
    QPointer<BookShelfVCBase2> self(this);
    kit::TableViewRowAction remove =
        kit::TableViewRowAction::deletion([self](const kit::IndexPath &p) {
            if (self) self->onDeleteEvent(p);
        });
    kit::TableViewRowAction pin;
    pin.style = kit::TableViewRowAction::Normal;
    // The title names what the tap will do, not the present state: a pinned book offers to be
    // unpinned. It is read from the book each time the actions are asked for.
    pin.title = BookRecord{bookAt(path.row)}.isPinned() ? QStringLiteral("取消置顶")
                                                        : QStringLiteral("置顶");
    pin.handler = [self](const kit::IndexPath &p) {
        if (self) self->togglePin(p);
    };
    return {remove, pin};
}

void BookShelfVCBase2::togglePin(const kit::IndexPath &path)
{
    fnd::Dict book = bookAt(path.row);
    if (book.isEmpty()) return;
    // The mark is a key in the book's own record: unpinning removes the key, and pinning stores
    // the current time stamp as text.
    if (BookRecord{book}.isPinned())
        book.remove(bookkey::kToTop);
    else
        book.set(bookkey::kToTop, LCCommonTool::sharedInstance().getLastestTimeStampStr());
    // The shelf holds this very record: its next save, the one at quit included, writes it.
    reloadRows();
    const fnd::Array rows = arrBaseData().array();
    // Pinning can change the order, so the same record is looked for in the new rows. If it is not
    // found, the old row number stands and the view is simply reloaded.
    qsizetype to = path.row;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).dict().same(book)) to = i;
    }
    if (scrollViewType() == 0) tableView()->hideSwipeActions();
    // In the list, a book that goes from row 4 to row 0 is shown as a move. If it stays at row 4,
    // or the grid is in use, everything is redrawn instead.
    if (scrollViewType() == 0 && to != path.row)
        tableView()->moveRowAtIndexPath(path, kit::IndexPath{0, int(to)});
    else
        reloadData();
}
