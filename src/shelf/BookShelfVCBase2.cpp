/*
 * Shows the current group's books as a list or a grid and keeps the view in step with them. Data
 * moves in two steps: reloadRows fetches the group's books into the base data, then reloadData
 * decides on the empty page and redraws whichever view is in use, so callers need them in that
 * order. The scroll view type picks the branch in nearly every method, with 1 for the grid and
 * anything else for the list. Grid taps are passed on to the table handlers, so both styles share
 * one rule for opening and selecting.
 */
#include "shelf/BookShelfVCBase.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/BookRecord.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/lists/refresh_control.h"
#include "shelf/BookShelfListVC.h"
#include "shelf/cells/BookShelfCells.h"
#include "shelf/ShelfScreens.h"
#include "shelf/ShelfServices.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/EmptyStateView.h"

#include <QPointer>

namespace {

// The presence of this key means grid and its absence means list. viewDidLoad asks with contains
// and does not look at the value.
const QString kStyleKey = QStringLiteral("bs_style");

} // namespace

BookShelfVCBase2::~BookShelfVCBase2() = default;

void BookShelfVCBase2::viewDidLoad()
{
    // Comes before setScrollViewType below, which refers to the cell classes by name.
    registerShelfCells();
    BookShelfVCBase1::viewDidLoad();
    const ShelfServices &s = ShelfServices::current();
    const bool grid = s.defaults->contains(kStyleKey);
    setScrollViewType(grid ? 1 : 0);
    m_dicUpdatingBook = fnd::Dict();
}

void BookShelfVCBase2::setScrollViewType(qint64 type)
{
    // Compared before the base call, which takes over the new type; afterwards the two would be
    // equal and the final reload would be skipped.
    const bool changed = type != scrollViewType();
    LCMJRefreshScrollConBase::setScrollViewType(type);
    // Before the view is loaded only the type is passed on. viewDidLoad calls this method again
    // once the base has loaded the view, and that call does the set-up.
    if (!isViewLoaded()) return;
    if (type == 1) {
        setScrollViewClass(QStringLiteral("BookShelfCollectionView"));
        setCellClass(QStringLiteral("BookShelfCollectionViewCell"));
        setCollectionViewLayout(nullptr);
        const QColor background = LCDeviceInfoManager::colorWithRed(242, 242, 246, 1).current();
        kit::CollectionView *grid = collectionView();
        if (auto *shelfGrid = dynamic_cast<BookShelfCollectionView *>(grid))
            shelfGrid->setUpLayout();
        grid->setBackgroundColor(background);
        view()->setBackgroundColor(background);
    } else {
        setScrollViewClass(QString());
        setCellClass(QStringLiteral("BookShelfListCell"));
        kit::TableView *table = tableView();
        table->rowHeight = 108;
        table->showsSeparators = false;
        // Edit mode depends on this: move, delete and invert work on several selected rows at
        // once.
        table->allowsMultipleSelectionDuringEditing = true;
        table->setBackgroundColor(Qt::white);
        view()->setBackgroundColor(Qt::white);
    }
    // The scroll view may be a new one after a style change. At the back it cannot cover the
    // screen's other subviews, such as the empty page.
    view()->sendSubviewToBack(scrollView());
    setMjRefreshUseGlobalQueueAfterDelay(true);
    refreshControl_createRefreshControl();
    // The pull goes through this screen's own entry point, which the update check extends.
    if (kit::RefreshHeader *header = scrollView()->refreshHeader()) {
        QPointer<BookShelfVCBase2> self(this);
        header->setRefreshingAction([self] {
            if (self) self->refreshControl_onLoadFirstPageNoDelay();
        });
    }
    // Only a real change of type redraws here. After an unchanged type the rows are drawn by
    // viewWillAppear, which fetches them first.
    if (changed) reloadData();
}

void BookShelfVCBase2::onChangeStyleEvent()
{
    const ShelfServices &s = ShelfServices::current();
    // Edit mode ends while the old view is still in place, because setEditing works on the view of
    // the current type. After the switch it would reach the new view and leave the old one's
    // selection untouched.
    if (isEditing()) setEditing(false, false);
    if (scrollViewType() == 1) {
        s.defaults->set(kStyleKey, fnd::Value());
        setScrollViewType(0);
    } else {
        s.defaults->set(kStyleKey, QString(""));
        setScrollViewType(1);
    }
}

void BookShelfVCBase2::leftDrawerClosed()
{
    reloadRows();
    reloadData();
}

void BookShelfVCBase2::viewWillAppear(bool animated)
{
    BookShelfVCBase1::viewWillAppear(animated);
    // Taken once per appearance and handed to each list cell, so the rows drawn together work from
    // the same moment.
    m_lastestTimeStamp = LCCommonTool::sharedInstance().getLastestTimeStamp();
    reloadRows();
    reloadData();
}

void BookShelfVCBase2::viewWillDisappear(bool animated)
{
    BookShelfVCBase1::viewWillDisappear(animated);
    // The toolbar belongs to the navigation controller and the audio bar to the host, so leaving
    // without this would keep the first shown and the second hidden on the next screen.
    if (m_editing) setEditing(false, true);
}

void BookShelfVCBase2::reloadRows()
{
    const ShelfServices &s = ShelfServices::current();
    // During synchronization the rows are an empty array, not the last known books, so the screen
    // looks empty until a later reload.
    setArrBaseData(ui::UiServices::current().config->inSynchronize()
                       ? fnd::Array()
                       : s.shelf->getBooksByGroupKey());
    showGroupName();
}

// The title bar holds the shelf/store switch, so the group's name is the screen's title for
// the back buttons of the screens it opens; a change of group is announced once.
void BookShelfVCBase2::showGroupName()
{
    BookShelfManager &shelf = *ShelfServices::current().shelf;
    const QString key = shelf.curGroupKey();
    // Runs with every reloadRows, so this early return is what limits the message to real changes.
    // A renamed group with the same key keeps the old title here.
    if (key == m_shownGroupKey) return;
    const QString name = shelf.bookShelf().titleByGroupKey(key).toString();
    // m_shownGroupKey is empty until the first group has been shown, so opening the shelf sets the
    // title silently. Going from group "0" to group "5" afterwards shows the message once.
    if (!m_shownGroupKey.isEmpty() && isViewLoaded() && !name.isEmpty())
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("当前分组：%1").arg(name),
                                                      view());
    m_shownGroupKey = key;
    setTitle(name);
}

fnd::Dict BookShelfVCBase2::bookAt(int row)
{
    const fnd::Value rows = arrBaseData();
    // Rows that are not an array give an empty Dict. openBook relies on this to do nothing for a
    // missing book.
    return rows.isArray() ? rows.array().at(row).dict() : fnd::Dict();
}

// The first group (in the group list's order) other than the current one that holds books;
// empty when no other group does.
QString BookShelfVCBase2::groupWithBooks() const
{
    BookShelfManager &shelf = *ShelfServices::current().shelf;
    LCRecordGroupManagerV3 &groups = shelf.bookShelf();
    const QString current = shelf.curGroupKey();
    for (const QString &key : shelf::sortedGroupKeys(groups)) {
        // A group's items may be something other than a Dict, which counts as having no books.
        const fnd::Value items = groups.itemsByGroupKey(key);
        if (key != current && items.isDict() && !items.dict().isEmpty()) return key;
    }
    return {};
}

// An empty shelf says how to get books; an empty group of a shelf that has books elsewhere
// names the group and how books are moved into it, so the books do not look gone.
ui::EmptyStateView *BookShelfVCBase2::makeEmptyState(const std::optional<QString> &groupName)
{
    QPointer<BookShelfVCBase2> self(this);
    if (groupName) {
        return new ui::EmptyStateView(
            kit::icons::FolderOutline, QStringLiteral("「%1」里还没有书").arg(*groupName),
            QStringLiteral("在有书的书架进入编辑，选中书本后点“移动”，选「%1」即可移到这里")
                .arg(*groupName),
            {{QStringLiteral("从其他书架移入"),
              [self] {
                  if (self) self->pickBooksElsewhere();
              }}},
            view());
    }
    return new ui::EmptyStateView(
        kit::icons::BookOpen, QStringLiteral("书架上还没有书"),
        QStringLiteral("搜索想读的书，导入书源，或导入一本本地的TXT小说"),
        {{QStringLiteral("搜索书籍"),
          [self] {
              if (self) self->onSearchEvent();
          }},
         {QStringLiteral("导入书源"),
          [self] {
              if (self) kit::presentOpenPanel(self, {QStringLiteral("书源 (*.qbs)")});
          }},
         {QStringLiteral("导入TXT小说"),
          [self] {
              if (self) kit::presentOpenPanel(self, {QStringLiteral("文本 (*.txt)")});
          }}},
        view());
}

// Shows the books of another group in edit mode, where they are selected and moved.
void BookShelfVCBase2::pickBooksElsewhere()
{
    // Searched again at the tap, as the groups may have changed since the page was made. If no
    // other group holds books any more, nothing happens.
    const QString key = groupWithBooks();
    if (key.isEmpty()) return;
    // This really changes the shelf's current group, so the user stays in it after edit mode ends.
    // Edit mode is entered last, when the view already shows the books to select from.
    ShelfServices::current().shelf->setCurGroupKey(key);
    reloadRows();
    reloadData();
    setEditing(true, true);
}

void BookShelfVCBase2::updateEmptyState()
{
    if (!isViewLoaded() || !scrollView()) return;
    const fnd::Value rows = arrBaseData();
    const bool empty = !rows.isArray() || rows.array().isEmpty();
    if (!empty) {
        if (m_empty) m_empty->setHidden(true);
        return;
    }
    // No name: the whole shelf is empty.
    std::optional<QString> groupName;
    // Say group A is current and empty. With three books in group B the page names A and offers to
    // move books in; with B empty too, groupName stays unset and the page explains how to get
    // books.
    if (!groupWithBooks().isEmpty()) {
        BookShelfManager &shelf = *ShelfServices::current().shelf;
        groupName = shelf.bookShelf().titleByGroupKey(shelf.curGroupKey()).toString();
    }
    // The texts and buttons are fixed when the page is made, so a different group, or a switch
    // between the two kinds of page, needs a new one. Otherwise the hidden page is reused.
    if (m_empty && m_emptyGroupName != groupName) {
        // It may be running one of its own buttons.
        m_empty->setHidden(true);
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (!m_empty) {
        m_empty = makeEmptyState(groupName);
        m_emptyGroupName = groupName;
        m_empty->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    }
    // Copied each time, since a style change brings another scroll view and another background
    // colour. The page lies over the scroll view, so it has to be raised as well.
    m_empty->setFrame(scrollView()->frame());
    m_empty->setBackgroundColor(scrollView()->backgroundColor());
    m_empty->setHidden(false);
    m_empty->raise();
}

void BookShelfVCBase2::reloadData()
{
    // Redraws from the rows already held and does not ask the shelf for books. After a change to
    // the shelf, call reloadRows first.
    updateEmptyState();
    if (scrollViewType() == 1) {
        if (kit::CollectionView *grid = collectionView()) grid->reloadData();
    } else if (kit::TableView *table = tableView()) {
        table->reloadData();
    }
}

void BookShelfVCBase2::reloadIndexPath(const kit::IndexPath &path)
{
    if (scrollViewType() == 1) {
        kit::CollectionView *grid = collectionView();
        const auto visible = grid->indexPathsForVisibleItems();
        // A cell that is off screen needs no reload, as it is filled from the current rows when it
        // scrolls into view.
        if (std::find(visible.begin(), visible.end(), path) != visible.end())
            grid->reloadItemsAtIndexPaths({path});
        return;
    }
    kit::TableView *table = tableView();
    const auto visible = table->indexPathsForVisibleRows();
    if (std::find(visible.begin(), visible.end(), path) != visible.end())
        table->reloadRowsAtIndexPaths({path}, kit::RowAnimation::None);
}

void BookShelfVCBase2::reloadByBookKey(const QString &bookKey)
{
    const AppConfig *app = ShelfServices::current().app;
    const fnd::Value rows = arrBaseData();
    if (!app || bookKey.isEmpty() || !rows.isArray()) return;
    const fnd::Array books = rows.array();
    for (qsizetype i = 0; i < books.size(); ++i) {
        // Stops at the first match, so one row at most is redrawn. A key that is not in the
        // current group changes nothing.
        if (app->getBookKey(books.at(i)).toString() == bookKey) {
            reloadIndexPath(kit::IndexPath{0, int(i)});
            return;
        }
    }
}

std::vector<kit::IndexPath> BookShelfVCBase2::indexPathsForSelectedItems()
{
    if (scrollViewType() == 1) return collectionView()->indexPathsForSelectedItems();
    return tableView()->indexPathsForSelectedRows();
}

void BookShelfVCBase2::deleteItemsAtIndexPaths(const std::vector<kit::IndexPath> &paths)
{
    // The rows must already be without these books: the move and delete handlers call reloadRows
    // first, so the view and the data agree once the cells are gone.
    if (scrollViewType() == 1)
        collectionView()->deleteItemsAtIndexPaths(paths);
    else
        tableView()->deleteRowsAtIndexPaths(paths, kit::RowAnimation::Automatic);
}

kit::TableViewCell *BookShelfVCBase2::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                     const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    auto *row = dynamic_cast<BookShelfListCell *>(cell);
    // If the dequeued cell is of another class, or there is none, a plain cell is returned. The
    // table gets a valid cell in each case.
    if (!row)
        return cell ? cell
                    : new kit::TableViewCell(kit::CellStyle::Default, QStringLiteral("cellId"));
    const fnd::Dict book = bookAt(path.row);
    const AppConfig *app = ShelfServices::current().app;
    const QString key = app ? app->getBookKey(book).toString() : QString();
    // A book whose updates are stopped does not show as updating, even while m_simulateAllUpdating
    // is on. Any other book with a key does so if that flag is set or its key is in
    // m_dicUpdatingBook.
    const bool updating = !key.isEmpty() && !BookRecord{book}.updatesStopped() &&
                          (m_simulateAllUpdating || m_dicUpdatingBook.contains(key));
    row->reset(book, updating, m_lastestTimeStamp);
    return row;
}

kit::CollectionViewCell *
BookShelfVCBase2::collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                                       const kit::IndexPath &path)
{
    kit::CollectionViewCell *cell =
        cv->dequeueReusableCellWithReuseIdentifier(QStringLiteral("cellId"), path);
    auto *item = dynamic_cast<BookShelfCollectionViewCell *>(cell);
    if (!item) return cell ? cell : new kit::CollectionViewCell(QStringLiteral("cellId"));
    auto *grid = dynamic_cast<BookShelfCollectionView *>(cv);
    // A grid cell is told whether edit mode is on, which it cannot learn from the book. It gets
    // neither the updating state nor the time stamp that list cells receive.
    item->reset(bookAt(path.row), grid && grid->editingCustom());
    return item;
}

void BookShelfVCBase2::openBook(int row)
{
    const fnd::Dict book = bookAt(row);
    if (ui::AppHost *host = ui::UiServices::current().host; host && !book.isEmpty())
        host->openReader(book, QString(), fnd::Value());
}

void BookShelfVCBase2::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                        const kit::IndexPath &path)
{
    // In edit mode a tap only selects, so the row stays selected and the toolbar follows.
    // Otherwise the selection is dropped at once, so that it is not left behind when the user
    // returns from the reader.
    if (m_editing) {
        resetToolBarBtnStatus();
        return;
    }
    if (table) table->deselectRowAtIndexPath(path, true);
    openBook(path.row);
}

void BookShelfVCBase2::tableViewDidDeselectRowAtIndexPath(kit::TableView *, const kit::IndexPath &)
{
    if (m_editing) resetToolBarBtnStatus();
}

void BookShelfVCBase2::collectionViewDidSelectItemAtIndexPath(kit::CollectionView *cv,
                                                              const kit::IndexPath &path)
{
    // The grid clears its own selection first and then passes nullptr as the table, which tells
    // the shared handler that there is no table row to deselect.
    if (!m_editing) cv->deselectItemAtIndexPath(path, false);
    tableViewDidSelectRowAtIndexPath(nullptr, path);
}

void BookShelfVCBase2::collectionViewDidDeselectItemAtIndexPath(kit::CollectionView *,
                                                                const kit::IndexPath &path)
{
    tableViewDidDeselectRowAtIndexPath(nullptr, path);
}
