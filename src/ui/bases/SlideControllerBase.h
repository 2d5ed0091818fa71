#pragma once
// The side menus: a dark table of entries, each an action item ("cf_" keys) in sections
// {"cf_items": [...]}. An entry naming a screen class ("cf_controller_class", with
// "cf_controller_param") makes that screen and shows it by "cf_controller_showtype": 0
// pushed on the stack behind the drawer (which closes), 10 presented over the drawer, 11
// presented in a navigation controller, 12 and above the same with a back button that
// returns to the menu, 1 to 9 nothing. Any other entry runs as an action item with the menu
// as target, and the drawer closes.
//
// The store's right-hand menu and the shelf's left-hand drawer are both this table, shown
// in the dark style.
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

class SlideControllerBase : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    static SlideControllerBase *create() { return ui::createScreen<SlideControllerBase>(); }

    bool shouldAutorotate() const { return false; }
    // An equal list is ignored; another is kept and, once the menu has been shown, shown.
    void setArrBaseData(const fnd::Value &data) override;

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return 64;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

    // Opens one entry as described above.
    void openEntry(const fnd::Dict &entry);

protected:
    void viewDidLoad() override;

private:
    fnd::Dict entryAt(const kit::IndexPath &path);
};
