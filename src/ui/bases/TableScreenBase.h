#pragma once
// The table twins' common part: a screen whose view is a table of the given style, with the
// screen as data source and delegate, the cell class registered under "cellId", rows
// counted from arrBaseData and section titles from the configuration
// ("<class>_sectionHeaderTitle" / "_sectionFooterTitle").
//
// Main thread only.

#include "platform/kit/lists/table_view.h"
#include "platform/kit/navigation/view_controller.h"
#include "ui/bases/LCScreenBase.h"

namespace ui {

class TableScreenBase : public LCScreenBase<kit::ViewController>,
                        public kit::TableViewDataSource,
                        public kit::TableViewDelegate
{
public:
    explicit TableScreenBase(kit::TableStyle style) : m_style(style) {}

    kit::TableView *tableView();
    kit::TableStyle tableStyle() const { return m_style; }

    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    QString tableViewTitleForFooterInSection(kit::TableView *, int section) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    kit::TableStyle m_style;
    kit::TableView *m_table = nullptr;
};

} // namespace ui
