#pragma once
// "检测站点": tests the given sources one after another with real queries (a store page when
// the source has one, then searches for "穿越", "重生", "都市"), one query at a time; a source
// passes at its first answer and fails when its last test fails, or at once when it has no
// test (no usable search or store page, or weight below 1). The end offers to disable or
// delete the failing sources, or leave them.
//
// Main thread only.

#include "engine/records/QueryRecords.h"
#include "ui/bases/LCTableViewControllerBase.h"

#include <QPointer>

namespace kit {
class Hud;
}

class ConfigSourceCheckVC : public LCTableViewControllerBase_Group, public LPNetWorkDelegate
{
    Q_OBJECT

public:
    static ConfigSourceCheckVC *create() { return ui::createScreen<ConfigSourceCheckVC>(); }
    ~ConfigSourceCheckVC() override;

    void setSourceNames(const QStringList &names);
    QStringList sourceNames() const { return m_names; }
    const QStringList &arrFailName() const { return m_fail; }
    bool isChecking() const { return !m_hud.isNull(); }

    void onBeginEvent();
    void onBackEvent();
    void start();
    void checkNext();
    void stop();

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override
    {
        return int(m_names.size());
    }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;

private:
    void updateTitle();
    void finish(int choice);
    void noteProgress();
    void showProgress();

    static constexpr double kProgressInterval = 0.1;

    QStringList m_names;
    QHash<QString, fnd::Array> m_tests; // name -> tests still to run, the next one last
    QStringList m_wait;                 // the next source last
    QStringList m_fail;
    QPointer<kit::Hud> m_hud;
    std::pair<int, QString> m_progress; // the place of the source under test and its name
    bool m_progressHeld = false;        // shown less than kProgressInterval ago
    bool m_progressStale = false;       // changed since
    kit::BarButtonItem *m_begin = nullptr;
};
