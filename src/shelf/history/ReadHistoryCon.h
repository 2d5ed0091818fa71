#pragma once
// "阅读记录": every book the user opened, latest first, from the reading history table:
// name (author), how long ago. A row opens the book's detail screen (by class name, with a
// copy of the row as its book); a swipe deletes one row; "清空" empties the table after a
// confirmation.
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

class ReadHistoryCon : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    static ReadHistoryCon *create() { return ui::createScreen<ReadHistoryCon>(); }

    double curTime() const { return m_curTime; }
    void onClearEvent();

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void deleteRow(int row);

    double m_curTime = 0;
};
