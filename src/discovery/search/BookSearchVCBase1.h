#pragma once
// The search screen's first generation: the pool of reusable screens, the search bar as the
// title view with the filter button and the busy indicator, the filters read from the
// settings (with change detection), the search list (which sources a search asks, in
// which order, and their related-word configurations), the start of a search from a word
// (trimmed, into the bar and the history) and the result rows, whose tap opens the book
// detail by class name through the router.
//
// Main thread only. The search items are read and written only here and in the subclasses,
// all on the main thread.

#include "ui/bases/LCMJRefreshBases.h"

#include "platform/foundation/value.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/text_input.h"

#include <QPointer>

class BookSearchVCBase1 : public LCMJRefreshTableConBase
{
    Q_OBJECT
    Q_PROPERTY(QString searchTextOutSide READ searchTextOutSide WRITE setSearchTextOutSide)
    Q_PROPERTY(QString searchSourceName READ searchSourceName WRITE setSearchSourceName)

public:
    // The history's record file.
    static const QString kHistoryFile; // "searchHistory.plist"

    QString keyWordBase() override;
    void reuseReset() override;

    // Trims the word; an empty one starts nothing. Puts it into the bar and the history.
    virtual bool searchWord(const QString &word);
    void onFilterBtnEvent();
    void onBackEvent();

    QString searchTextOutSide() const { return m_searchTextOutSide; }
    void setSearchTextOutSide(const QString &v) { m_searchTextOutSide = v; }
    QString searchSourceName() const { return m_searchSourceName; }
    void setSearchSourceName(const QString &v) { m_searchSourceName = v; }

    kit::SearchBar *searchBar() const { return m_searchBar; }
    // The search key on this screen: the keys go back to the field, its word selected, so that
    // typing replaces it.
    void takeTheSearchKey();
    kit::ActivityIndicator *inSearchView() const { return m_inSearchView; }
    QString filterSourceType() const { return m_filterSourceType.toString(); }
    qint64 nFilterResultType() const { return m_nFilterResultType; }
    bool showFilterTip() const { return m_showFilterTip; }
    const fnd::Array &arrSearchItems() const { return m_arrSearchItems; }
    const fnd::Dict &dicSearchItems() const { return m_dicSearchItems; }
    const fnd::Array &arrRelatedWordConfig() const { return m_arrRelatedWordConfig; }

    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

    // The word as every search step uses it: trimmed of white space and line breaks.
    static QString trimmedWord(const QString &word) { return word.trimmed(); }
    // The word last searched, trimmed ("" before the first search).
    const QString &searchedWord() const { return m_searchedWord; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The bar's search field follows the window's width.
    void viewWillLayoutSubviews() override;

    virtual void searchBarTextDidBeginEditing() {}
    virtual void searchBarTextDidChange() {}
    void searchBarSearchButtonClicked();
    // The table shows the panels of the history and related words instead of results.
    bool tableShowsHeader() const;

    fnd::Value m_filterSourceType;
    qint64 m_nFilterResultType = 0;
    bool m_showFilterTip = false;
    fnd::Array m_arrSearchItems;
    fnd::Dict m_dicSearchItems;
    // {"relatedWord": a source's config, "sourceName": its name}, one a source that has one.
    fnd::Array m_arrRelatedWordConfig;
    fnd::Value m_dicRelatedWordCaches; // nil or a dictionary: text -> {word: word}
    QString m_searchedWord;

    // The search list from the store's usable sources (enabled, weight 1 or more, of the
    // filtered type), in the store's order.
    void buildSearchList();
    // Whether the store has changed what the list would hold: a site switched off or on, or a
    // search rule edited, while this screen waited under the source manager.
    bool searchListStale() const;

private:
    // The store's sources the search list is made of, each with its model.
    std::vector<std::pair<QString, fnd::Value>> usableSources() const;
    void showNoSourceAlert();
    // Answers whether the filters changed since the last appearance.
    bool readFilters();

    // What the title view leaves of the bar's width: the filter button's room on a pad.
    double titleReserve() const;

    QPointer<kit::SearchBar> m_searchBar;
    QPointer<kit::ActivityIndicator> m_inSearchView;
    QPointer<kit::Button> m_filterBtn;
    QString m_searchTextOutSide;
    QString m_searchSourceName;
};
