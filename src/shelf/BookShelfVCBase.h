#pragma once
// The bookshelf screen in two layers. BookShelfVCBase1: the navigation bar (the segmented
// title that leads to the store, the drawers, search), the long press and the
// notifications that toggle edit mode and the list/grid style, and the automatic opening
// of the last book at the first showing. BookShelfVCBase2: the current group's books as a
// list or a grid, the cells, swipe actions and the edit mode (select, invert, delete, move
// to another group, pin).
//
// Main thread only.

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "ui/bases/LCMJRefreshBases.h"

#include <optional>

namespace kit {
class BarButtonItem;
class SegmentedControl;
class ViewController;
} // namespace kit
namespace ui {
class EmptyStateView;
} // namespace ui

class BookShelfVCBase1 : public LCMJRefreshScrollConBase
{
    Q_OBJECT

public:
    static const QString kChangeStyle;      // "dNotifyName_BookShelf_ChangeStyle"
    static const QString kChangeEditStatus; // "dNotifyName_BookShelf_ChangeEditStatus"

    static BookShelfVCBase1 *create() { return ui::createScreen<BookShelfVCBase1>(); }

    void onSegmentChange();
    virtual void onChangeStyleEvent() {}
    virtual void onChangeEditStatus() {}
    void onRightBtnEvent();
    void onLeftBtnEvent();
    void onSearchEvent();

    kit::SegmentedControl *segmentControl() const { return m_segment; }

    // The left drawer closed: a group may have been chosen in it.
    virtual void leftDrawerClosed() {}

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void buildNavigationBar();
    void showDrawer(const QString &className, bool left);

    kit::SegmentedControl *m_segment = nullptr;
    QObject m_observers;
};

class BookShelfVCBase2 : public BookShelfVCBase1
{
    Q_OBJECT

public:
    static BookShelfVCBase2 *create() { return ui::createScreen<BookShelfVCBase2>(); }
    ~BookShelfVCBase2() override;

    // Book key -> book for the books whose catalogue is being re-queried.
    fnd::Dict &dicUpdatingBook() { return m_dicUpdatingBook; }
    bool simulateAllUpdating() const { return m_simulateAllUpdating; }
    void setSimulateAllUpdating(bool v) { m_simulateAllUpdating = v; }
    double lastestTimeStamp() const { return m_lastestTimeStamp; }
    void setLastestTimeStamp(double t) { m_lastestTimeStamp = t; }
    // "删除" and "移动" of the edit toolbar, once edit mode was entered.
    const std::vector<kit::BarButtonItem *> &arrToolBarBtn() const { return m_arrToolBarBtn; }
    const std::vector<kit::BarButtonItem *> &editToolbarItems() const { return m_toolbarItems; }

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    void setScrollViewType(qint64 type) override;

    void onChangeStyleEvent() override;
    void onChangeEditStatus() override;
    void leftDrawerClosed() override;
    void resetToolBarBtnStatus();
    void onMoveEvent(kit::View *sender);
    // Deletes the row of the index path (a swipe), or the selected rows when none is given.
    void onDeleteEvent(std::optional<kit::IndexPath> swiped = std::nullopt);
    void onEndEditEvent();
    void onSelectAllEvent();
    void togglePin(const kit::IndexPath &path);

    void reloadData();
    // What an empty group shows instead of a blank page (nullptr until the group is empty):
    // how to get books when the whole shelf is empty, else the group's name and how books
    // are moved into it.
    ui::EmptyStateView *emptyStateView() const { return m_empty; }
    void reloadIndexPath(const kit::IndexPath &path);
    void reloadByBookKey(const QString &bookKey);
    std::vector<kit::IndexPath> indexPathsForSelectedItems();
    void deleteItemsAtIndexPaths(const std::vector<kit::IndexPath> &paths);

    // The rows become the current group's books (none while the configuration gate is on).
    void reloadRows();
    fnd::Dict bookAt(int row);

    // Table
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return 108;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    void tableViewDidDeselectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    // Grid
    kit::CollectionViewCell *
    collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                         const kit::IndexPath &path) override;
    void collectionViewDidSelectItemAtIndexPath(kit::CollectionView *,
                                                const kit::IndexPath &path) override;
    void collectionViewDidDeselectItemAtIndexPath(kit::CollectionView *,
                                                  const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void buildEditToolbar();
    void selectRow(int row, bool selected);
    fnd::Array booksAt(const std::vector<kit::IndexPath> &paths);
    void openBook(int row);
    void updateEmptyState();
    QString groupWithBooks() const;
    ui::EmptyStateView *makeEmptyState(const std::optional<QString> &groupName);
    void pickBooksElsewhere();
    void showGroupName();

    ui::EmptyStateView *m_empty = nullptr;
    // The group m_empty names; none for the empty shelf's page.
    std::optional<QString> m_emptyGroupName;
    // The group whose books the rows are, to say so when it changes.
    QString m_shownGroupKey;
    fnd::Dict m_dicUpdatingBook;
    bool m_simulateAllUpdating = false;
    double m_lastestTimeStamp = 0;
    bool m_editing = false;
    std::vector<kit::BarButtonItem *> m_arrToolBarBtn;
    std::vector<kit::BarButtonItem *> m_toolbarItems;
};
