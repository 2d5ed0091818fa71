#pragma once
// The drawer that slides in from the left of the bookshelf: backup, book-source management
// and the list/grid switch; one row per shelf group (choosing one makes it current) and the
// group management screen; about and settings. The remote configuration may replace the
// whole menu ("bookshelf_leftView_list"). Rows are action items in sections
// {"cf_items": [...]}, opened as every side menu opens them (SlideControllerBase).
//
// One instance for the life of the app. Main thread only.

#include "ui/bases/SlideControllerBase.h"

class LeftViewController : public SlideControllerBase
{
    Q_OBJECT

public:
    // The shared drawer, made on the first call.
    static LeftViewController *create();

    // The rows of the default menu with the shelf's groups as they are now.
    static fnd::Array defaultMenu();
    Q_INVOKABLE void selectedBookShelfGroup(const QString &groupKey);

Q_SIGNALS:
    // The drawer has slid out (a group chosen in it shows on the shelf from then).
    void drawerClosed();

protected:
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
};
