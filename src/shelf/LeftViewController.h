#pragma once
// The drawer that slides in from the left of the bookshelf: backup, book-source management
// and the list/grid switch; one row per shelf group (choosing one makes it current) and the
// group management screen; about and settings. The remote configuration may replace the
// whole menu ("bookshelf_leftView_list"). Rows are action items in sections
// {"cf_items": [...]}: a row naming a screen class opens that screen (pushed behind the
// drawer, or presented as "cf_controller_showtype" says), any other row runs as an action
// item with the drawer as target, and the drawer closes.
//
// One instance for the life of the app. Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

class LeftViewController : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    // The shared drawer, made on the first call.
    static LeftViewController *create();

    // The rows of the default menu with the shelf's groups as they are now.
    static fnd::Array defaultMenu();
    Q_INVOKABLE void selectedBookShelfGroup(const QString &groupKey);

    // An equal list is ignored; another is stored and shown (the first showing loads it).
    void setArrBaseData(const fnd::Value &data) override;

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table, const kit::IndexPath &path) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override { return 64; }
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

Q_SIGNALS:
    // The drawer has slid out (a group chosen in it shows on the shelf from then).
    void drawerClosed();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    fnd::Dict itemAt(const kit::IndexPath &path);
    void openItem(const fnd::Dict &item);
};
