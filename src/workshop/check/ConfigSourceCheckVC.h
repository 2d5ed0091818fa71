#pragma once
// "检测站点": tests the given sources one after another with real queries (a store page when
// the source has one, then searches for "穿越", "重生", "都市"), one query at a time; a source
// passes at its first answer, even one without a book for the words, and fails when its last
// test brings none, or at once when it has no test (no usable search or store page, or
// weight below 1). Each row shows its result and, for a failure, why (the HTTP status, a
// timeout or other network failure, a reply that could not be read, the rules' error, no
// test). At the end the failing rows are chosen (a tap unchooses
// or chooses one) and the tool bar disables or deletes the chosen sources, or leaves them.
//
// Main thread only.

#include "engine/records/QueryRecords.h"
#include "ui/bases/LCTableViewControllerBase.h"

#include <QPointer>
#include <QSet>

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
    // The check has ended: the results show and the tool bar acts on the chosen failures.
    bool isFinished() const { return m_finished; }
    // The failing sources chosen for the tool bar's actions, in the rows' order.
    QStringList chosenNames() const;
    // What a row says about its source: "" before its result, "可用", or the reason it failed.
    QString resultText(const QString &name) const;

    void onBeginEvent();
    void onBackEvent();
    void start();
    void checkNext();
    void stop();
    // The tool bar's actions: -1 leaves the sources, 0 disables the chosen ones, 1 deletes them.
    void finish(int choice);

    // Whether a test's reply shows a working site: any response, or a reply the rules read
    // without finding a book (the test words may match nothing on the site).
    static bool siteAnswered(const fnd::Value &response, const fnd::Dict &userInfo);
    // Why a query brought no usable result, from what the engine left in its userInfo.
    static QString failureReason(const fnd::Dict &userInfo);

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override
    {
        return int(m_names.size());
    }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *, int) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void updateTitle();
    void noteProgress();
    void showProgress();
    void showResults();
    void updateToolbar();

    static constexpr double kProgressInterval = 0.1;

    QStringList m_names;
    QHash<QString, fnd::Array> m_tests; // name -> tests still to run, the next one last
    QStringList m_wait;                 // the next source last
    QStringList m_fail;
    QHash<QString, QString> m_reasons; // a failing source -> why
    QSet<QString> m_passed;
    QSet<QString> m_chosen;
    bool m_finished = false;
    QPointer<kit::Hud> m_hud;
    std::pair<int, QString> m_progress; // the place of the source under test and its name
    bool m_progressHeld = false;        // shown less than kProgressInterval ago
    bool m_progressStale = false;       // changed since
    kit::BarButtonItem *m_begin = nullptr;
    kit::BarButtonItem *m_disable = nullptr;
    kit::BarButtonItem *m_delete = nullptr;
};
