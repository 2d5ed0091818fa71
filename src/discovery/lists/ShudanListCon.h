#pragma once
// The book lists ("shudan") of one book source: its "shudanList" action with that action's
// filters in a panel above the list, or, in search mode, its "searchShudan" action with a
// search bar in the navigation bar. A search with an empty word sends nothing. A tap opens
// the list's books (ShudanDetailCon).
//
// Main thread only.

#include "discovery/lists/LPNetListBase.h"

namespace kit {
class SearchBar;
}

class ShudanListCon : public LPNetListBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicConfig READ dicConfig WRITE setDicConfig)
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName)
    Q_PROPERTY(bool search READ search WRITE setSearch)

public:
    static ShudanListCon *create() { return ui::createScreen<ShudanListCon>(); }

    // Search mode only.
    kit::SearchBar *searchBar() const { return m_searchBar; }
    bool search() const { return m_search; }
    void setSearch(bool v) { m_search = v; }
    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &v) { m_sourceName = v; }
    fnd::Value dicConfig() const { return m_dicConfig; }
    void setDicConfig(const fnd::Value &v) { m_dicConfig = v; }

    void refreshControl_manualRefreshData() override;
    void refreshControl_onLoadMorePage() override;
    void jsNetListQuery(fnd::Dict parserParams, fnd::Dict userInfo) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    void searchBarSearchButtonClicked();
    void scrollViewWillBeginDragging(kit::ScrollView *scrollView) override;

protected:
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLoad() override;

private:
    // The word searched for, trimmed; empty outside search mode.
    QString searchWord() const;
    void hideKeyboard();

    kit::SearchBar *m_searchBar = nullptr;
    bool m_search = false;
    QString m_sourceName;
    fnd::Value m_dicConfig;
};
