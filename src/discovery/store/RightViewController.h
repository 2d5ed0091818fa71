#pragma once
// The one right-hand menu of the store: search, the review square, categories, book lists
// and the reading history, unless the configuration's "bookshelf_rightView_list" replaces
// the list; it is read again each time the drawer opens. A side menu (SlideControllerBase).
//
// Main thread only.

#include "ui/bases/SlideControllerBase.h"

class RightViewController : public SlideControllerBase
{
    Q_OBJECT

public:
    // The one right-hand menu, made on the first call; the app keeps it.
    static RightViewController *create();
    // The list shown when the configuration has none.
    static fnd::Array defaultList();

protected:
    void viewWillAppear(bool animated) override;
};
