#pragma once
// The script log: the entries rule scripts wrote with the bridge's log function while script
// logging is on (the source editor keeps it on), newest first, each with its age; a row opens
// the entry's value in full (LCJSLogDetailVC). "clearLog" starts a fresh, empty log. An
// empty log says so ("暂无日志") and where its lines come from, instead of a blank page.
//
// Opened by class name ("LCJSLogListVC"). Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"
#include "ui/bases/LCViewControllerBase.h"

namespace kit {
class TextView;
}
namespace ui {
class EmptyStateView;
}

class LCJSLogListVC : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    static LCJSLogListVC *create() { return ui::createScreen<LCJSLogListVC>(); }

    // Reachable from configured action items run on the screen.
    Q_INVOKABLE void clearLog();

    int numberOfSectionsInTableView(kit::TableView *) override { return 1; }
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    // Shown while the log has no entries.
    ui::EmptyStateView *emptyStateView() const { return m_empty; }

protected:
    void viewDidLoad() override;

private:
    fnd::Value entryAtRow(int row) const;
    void reloadLog();
    ui::EmptyStateView *m_empty = nullptr;
    // The log as it was when the table last loaded, so rows and their entries agree while
    // scripts keep logging on workers.
    fnd::Array m_log;
};

class LCJSLogDetailVC : public LCViewControllerBase
{
    Q_OBJECT

public:
    static LCJSLogDetailVC *create() { return ui::createScreen<LCJSLogDetailVC>(); }

    fnd::Value log() const { return m_log; }
    void setLog(const fnd::Value &log) { m_log = log; }
    kit::TextView *textView() const { return m_textView; }
    // "class name:" with the value's kind, then "content:" with its JSON or text form.
    static QString describe(const fnd::Value &value);

protected:
    void viewDidLoad() override;

private:
    fnd::Value m_log;
    kit::TextView *m_textView = nullptr;
};
