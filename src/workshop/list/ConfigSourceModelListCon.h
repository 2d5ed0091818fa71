#pragma once
// "站点": the workshop's list of every book source. A header with the filter (全部, 启用,
// 禁用) and the search bar; a tap switches a source on or off; a long press toggles the
// multi-selection edit mode; swipes delete, edit, copy as a template, share and pin; the
// bulk operations (check, delete the unusable or the selected ones, invert, export, delete
// all) are in the "更多" menu and may be named by configured action items; "导入" opens the
// import screen. A source locked by its maker asks for its password before the editor opens.
// Ctrl+F goes to the search field.
//
// Main thread only.

#include "platform/kit/controls/value_controls.h"
#include "workshop/list/ConfigSourceListBase.h"

#include <QColor>

namespace workshop {
class ScreenKeys;
}

class ConfigSourceModelListCon : public ConfigSourceListBase
{
    Q_OBJECT

public:
    static ConfigSourceModelListCon *create()
    {
        return ui::createScreen<ConfigSourceModelListCon>();
    }
    ~ConfigSourceModelListCon() override;

    // The earliest edit time a row shows an age for: 2016-01-01, in seconds since 1970.
    static constexpr double kEarliestEditTime = 1451606400;

    // The row text: "(禁用中)" for a disabled source, then the description and the age (none
    // for a time before kEarliestEditTime or more than a day after now).
    static QString rowText(const QString &name, const fnd::Value &model, double now);
    // The colours of an enabled and a disabled source's row text.
    static inline const QColor kEnabledText{0, 0, 0};
    static inline const QColor kDisabledText{138, 138, 142};

    void reloadData() override;
    QStringList getUseSourceNames() const;

    Q_INVOKABLE void onSegmentEvent(int index);
    Q_INVOKABLE void onChangeEditStatus();
    // The left bar button: the local book list while the configuration is in its sync
    // state, else back.
    void onLeftBarBtnEvent();
    Q_INVOKABLE void onSourceCheckEvent();
    Q_INVOKABLE void onDeleteDisableEvent();
    Q_INVOKABLE void onDeleteSelectEvent();
    Q_INVOKABLE void onFanzhuanEvent();
    Q_INVOKABLE void onExportEvent();
    Q_INVOKABLE void onResetEvent();
    Q_INVOKABLE void newModel(const QString &parser);
    void onActionWithPaiban(int index, const kit::IndexPath &path);
    void openIndexPath(const kit::IndexPath &path, bool createNew);

    kit::SegmentedControl *segment() const { return m_segment; }

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void placeSearchBar(kit::SearchBar *bar) override;

private:
    // The row's text and its colour.
    static void showRow(kit::TableViewCell *cell, const QString &name, const fnd::Value &model);
    static int rowCount(const fnd::Value &groups);
    // The title: the number of rows the filter and the search leave.
    void showCount(int rows);
    void showEmptyState();
    // key: the store's name of the source being edited (none for a new one).
    void openModel(const fnd::Value &model, bool createNew, const QString &key = {});
    void removeSources(const QStringList &names);
    void confirmRemoval(const QString &question, const QStringList &names);
    void showMenu();

    kit::SegmentedControl *m_segment = nullptr;
    workshop::ScreenKeys *m_keys = nullptr;
    // "导入" (none while the configuration is in its sync state).
    kit::BarButtonItem *m_import = nullptr;
};
