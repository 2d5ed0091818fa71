#pragma once
// "书架分组": the shelf's groups with their book counts, the current one checked. Choosing a
// group makes it current; in edit mode groups are added by name and deleted (their books
// move to the default group, which itself cannot be deleted).
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

class LCRecordGroupManagerV3;
namespace kit {
class BarButtonItem;
}

class BookShelfListVC : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    static BookShelfListVC *create() { return ui::createScreen<BookShelfListVC>(); }

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    void reloadData();
    void onAddEvent();
    void createNewBookShelfByTitle(const QString &title);
    void deleteBookShelfByKey(const QString &groupKey);

    kit::BarButtonItem *addBtn() const { return m_addBtn; }
    kit::BarButtonItem *editBtn() const { return m_editBtn; }

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *, kit::EditingStyle style,
                                                      const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;

private:
    QString keyAt(int row);

    LCRecordGroupManagerV3 *m_bookShelf = nullptr;
    kit::BarButtonItem *m_addBtn = nullptr;
    kit::BarButtonItem *m_editBtn = nullptr;
    bool m_editing = false;
};

namespace shelf {

// The shelf's group keys by their numeric value: the default group "0" first, then the
// others in order of creation.
QStringList sortedGroupKeys(const LCRecordGroupManagerV3 &groups);

} // namespace shelf
