#pragma once
// A source's group of named request configurations ("bookWorld": the store's categories,
// "shudanList": its book lists): the entries in their "_sIndex" order, each opening its
// request-model editor; add from the template, copy, delete, and reorder. The group is the
// source editor's own dictionary, changed in place; the source editor stores it. Once the
// order or the set of entries changed, every disappearance renumbers "_sIndex" 0, 1, 2 ...
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

#include <QPointer>

namespace kit {
class AlertController;
class TextField;
} // namespace kit

class ConfigGroupModelCon : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    static ConfigGroupModelCon *create() { return ui::createScreen<ConfigGroupModelCon>(); }

    // The entry names of a group by "_sIndex" (missing counts as 0).
    static QStringList sortedNames(const fnd::Dict &models);

    fnd::Dict dicModels() const { return m_models; }
    void setDicModels(const fnd::Dict &models) { m_models = models; }
    QString actionID() const { return m_actionID; }
    void setActionID(const QString &id) { m_actionID = id; }
    QString parserID() const { return m_parserID; }
    void setParserID(const QString &id) { m_parserID = id; }
    fnd::Value host() const { return m_host; }
    void setHost(const fnd::Value &host) { m_host = host; }
    fnd::Value httpHeaders() const { return m_headers; }
    void setHttpHeaders(const fnd::Value &headers) { m_headers = headers; }
    bool needResort() const { return m_needResort; }

    void openConfigByName(const QString &name);
    // copyRow < 0 adds a new entry from the template; otherwise copies that row's entry.
    void onAddEvent(int copyRow);
    void onEditEvent();
    // Takes the name typed into the add alert; true when an entry was added.
    bool textFieldShouldReturn(kit::TextField *field);

    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    // Reordering shows the move handles only; deleting and copying are the row's swipes.
    bool tableViewCanEditRowAtIndexPath(kit::TableView *table, const kit::IndexPath &) override
    {
        return !table->isEditing();
    }
    bool tableViewCanMoveRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    void tableViewMoveRowAtIndexPathToIndexPath(kit::TableView *, const kit::IndexPath &from,
                                                const kit::IndexPath &to) override;
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    QString nameAt(int row);
    fnd::Value templateConfig() const;

    fnd::Dict m_models;
    QString m_actionID;
    QString m_parserID;
    fnd::Value m_host;
    fnd::Value m_headers;
    bool m_needResort = false;
    kit::BarButtonItem *m_sortButton = nullptr;
    QPointer<kit::AlertController> m_addAlert;
};
