#pragma once
// "本地资源列表": the books of the current group read from imported text files (source in
// use "localSourceText", with a time added). A row opens the book; a swipe deletes the
// book with all its files at once.
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

class LocalBookListVC : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    static LocalBookListVC *create() { return ui::createScreen<LocalBookListVC>(); }

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *table,
                                                      kit::EditingStyle style,
                                                      const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
