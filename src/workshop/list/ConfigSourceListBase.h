#pragma once
// The common base of the screens that list the store's book sources (the workshop's list and
// the source picker): pinned sources first, then one section per source type; filters by the
// enable state, by an action the sources must offer and by the search text (name and host);
// the section index; the swipe that pins a source to the top or unpins it. Rows hold names
// only; a row's record is looked up again in the store. Changes made here are committed to
// the store at once (workers see them) and written to the store's file once, when the screen
// goes.
//
// Main thread only.

#include "platform/kit/controls/text_input.h"
#include "ui/bases/LCTableViewControllerBase.h"

#include <QObject>

#include <memory>
#include <vector>

class ConfigSourceListBase : public LCTableViewControllerBase_Group
{
    Q_OBJECT
    Q_PROPERTY(QString actionType READ actionType WRITE setActionType)

public:
    // What narrows the list.
    struct Filter
    {
        int enableFilter = 0; // 0 all, 1 usable only, 2 the others
        QString actionType;   // set: only sources offering this action
        QString searchText;   // set: only sources whose name, desc (and unless locked: help, host)
                              // hold it
    };

    ~ConfigSourceListBase() override;

    // Sections of names: [pinned, then one per type in types order]; nil without names.
    static fnd::Value groupSources(const QStringList &sortedNames, const fnd::Dict &models,
                                   const QStringList &types, const Filter &filter);

    // A source that passed the enable and action filters, with the texts the search looks in
    // and its section (0 pinned, 1 + the index of its type; -1 for a type not listed).
    struct Row
    {
        QString name;
        QStringList searched;
        int section = -1;
    };
    static std::vector<Row> filteredRows(const QStringList &sortedNames, const fnd::Dict &models,
                                         const QStringList &types, const Filter &filter);
    // The rows holding searchText (all for an empty one) in sections, as groupSources gives.
    static fnd::Value sectionsOf(const std::vector<Row> &rows, qsizetype typeCount,
                                 const QString &searchText);
    // true when the source is enabled and of weight above 0.
    static bool isUsable(const fnd::Value &model);

    QString actionType() const { return m_actionType; }
    void setActionType(const QString &type) { m_actionType = type; }
    int enableFilter() const { return m_enableFilter; }
    void setEnableFilter(int filter) { m_enableFilter = filter; }
    bool changedSource() const { return m_changedSource; }
    kit::SearchBar *searchBar() const { return m_searchBar; }
    const QStringList &arrSourceType() const { return m_arrSourceType; }
    // The titles of the types, in the order of arrSourceType.
    const QStringList &sourceTypeTitles() const { return m_sourceTypeTitles; }

    virtual void reloadData();
    fnd::Value getGroupData() const;
    QString nameAt(const kit::IndexPath &path) const;
    // The record behind a row, looked up in the store.
    fnd::Value modelAt(const kit::IndexPath &path) const;
    // Pins or unpins the row's source and moves the row without a reload.
    void togglePin(const kit::IndexPath &path);

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    // "置顶" over the pinned sources, the type's title over each type; an empty section takes
    // no room at all (no title, no gap).
    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    double tableViewHeightForHeaderInSection(kit::TableView *, int section) override;
    double tableViewHeightForFooterInSection(kit::TableView *, int section) override;
    // No index while a search text narrows the list: its marks would lead to sections that are
    // mostly empty, and the column would cover the end of the search field. None either
    // while the list is empty: beside the empty hint it would lead nowhere.
    QStringList sectionIndexTitlesForTableView(kit::TableView *) override;
    int tableViewSectionForSectionIndexTitleAtIndex(kit::TableView *, const QString &,
                                                    int index) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    void scrollViewWillBeginDragging(kit::ScrollView *) override;

protected:
    void viewDidLoad() override;
    void setChangedSource() { m_changedSource = true; }
    // The pin action of a row, for subclasses that put theirs before it.
    kit::TableViewRowAction pinAction(const kit::IndexPath &path);
    void removeNameAt(const kit::IndexPath &path);
    // Puts the search bar on screen: the table's header unless a subclass builds a larger one.
    virtual void placeSearchBar(kit::SearchBar *bar);

private:
    QString m_actionType;
    int m_enableFilter = 0;
    bool m_changedSource = false;
    kit::SearchBar *m_searchBar = nullptr;
    QStringList m_arrSourceType;
    QStringList m_sourceTypeTitles;
    QObject m_observers;
    // The rows of the store's records as last published and of the filters, kept while only
    // the search text changes: a key typed searches them without sorting and reading 5,000
    // records again.
    mutable std::vector<Row> m_rows;
    mutable std::shared_ptr<const fnd::Dict> m_rowsOf;
    mutable Filter m_rowsFilter;
};
