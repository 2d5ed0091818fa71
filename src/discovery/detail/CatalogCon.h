#pragma once
// The catalogue of one book from one source as a searchable table: rows "n. title", the
// chapter being read in red, chapters stored locally in the shelf's title colour (with the
// bookmark tab), a jump button to either end, filtering by any part of the row text, and
// the reader opened at a chosen chapter. With no catalogue handed over, the screen loads
// it through the chapter-list query.
//
// Main thread only.
#include "engine/records/QueryRecords.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/controls/value_controls.h"
#include "ui/bases/LCMJRefreshBases.h"

#include <QColor>
#include <QPointer>

class CatalogCon : public LCMJRefreshTableConBase, public LPNetWorkDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool showBookMark READ showBookMark WRITE setShowBookMark)
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName)
    Q_PROPERTY(fnd::Value dicFatBook READ dicFatBook WRITE setDicFatBook)
public:
    static CatalogCon *create() { return ui::createScreen<CatalogCon>(); }

    bool showBookMark() const { return m_showBookMark; }
    void setShowBookMark(bool show) { m_showBookMark = show; }
    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &name) { m_sourceName = name; }
    const fnd::Value &dicFatBook() const { return m_dicFatBook; }
    void setDicFatBook(const fnd::Value &book) { m_dicFatBook = book; }
    const fnd::Value &arrSource() const { return m_arrSource; }
    // Builds the rows from the catalogue's chapter entries and shows them.
    void setArrSource(const fnd::Value &catalogue);

    // The rows matching the search text (all without one); the table reloads while shown.
    void reloadData();
    void onScrollBtnEvent();
    void onSegmentChange(int index);
    void refreshControl_onLoadMorePage() override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    // The search field's text changed.
    void updateSearchResults();

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    void scrollViewWillBeginDragging(kit::ScrollView *scrollView) override;
    void scrollViewWillEndDragging(kit::ScrollView *scrollView, QPointF velocity,
                                   QPointF *target) override;

    qint64 readingCpIndex() const { return m_readingCpIndex; }
    kit::BarButtonItem *scrollBtn() const { return m_scrollBtn; }
    // 0: the button scrolls to the bottom, 1: to the top.
    int scrollTag() const { return m_scrollTag; }
    kit::SearchBar *searchBar() const { return m_searchBar; }
    kit::SegmentedControl *segment() const { return m_segment; }
    QColor readingColor() const { return m_readingColor; }
    QColor hasCacheColor() const { return m_hasCacheColor; }
    QColor unCacheColor() const { return m_unCacheColor; }

    // The rows whose title (titles[i] is the "title" of rows[i]) holds the word, in order
    // (all for an empty word). The titles are kept apart from the row records so a filter
    // over a long catalogue scans plain strings.
    static fnd::Array filterRows(const fnd::Array &rows, const QStringList &titles,
                                 const QString &word);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    QString searchText() const;
    // Puts the reading row in the middle when the list opened on it.
    void centreReadingRow();
    void setScrollDirection(int tag);

    bool m_showBookMark = false;
    QString m_sourceName;
    fnd::Value m_dicFatBook;
    fnd::Value m_arrSource;
    QStringList m_titles; // the rows' "title", in order
    fnd::Value m_dicCachedCpId;
    qint64 m_readingCpIndex = -1;
    QColor m_readingColor;
    QColor m_hasCacheColor;
    QColor m_unCacheColor;
    float m_beginDragPointY = 0;
    kit::BarButtonItem *m_scrollBtn = nullptr;
    int m_scrollTag = 0;
    QPointer<kit::SearchBar> m_searchBar;
    QPointer<kit::SegmentedControl> m_segment;
};
