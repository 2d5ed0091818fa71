#pragma once
// The search screen's second generation: the panels shown above the table while the user
// edits the search bar, the related words ("搜索热词") the sources offer for the text typed
// so far, cached per trimmed text, and the search history ("搜索历史", the 20 newest words of
// "searchHistory.plist"). A tap on a word searches it.
//
// Main thread only: related-word queries are sent without waiting and reply on the main
// thread.

#include "discovery/search/BookSearchVCBase1.h"
#include "engine/records/QueryRecords.h"

class BookSearchHeaderPannel;

class BookSearchVCBase2 : public BookSearchVCBase1, public LPNetWorkDelegate
{
    Q_OBJECT

public:
    static constexpr int kHistoryPannelTag = 1001;
    static constexpr int kRelatedPannelTag = 1002;
    static constexpr int kMaxHistory = 20;
    static constexpr int kMaxRelated = 15;

    void reuseReset() override;
    bool searchWord(const QString &word) override;
    void onHeaderItemBtnEvent(kit::Button *button);
    void onHeaderMoreBtnEvent(BookSearchHeaderPannel *pannel);

    // The related words of the bar's text (trimmed), shortest first, at most 15; nil when
    // the panel is off.
    fnd::Value arrRelateWord() const;
    // The newest history words, at most 20; nil when the panel is off.
    fnd::Value arrHistory();
    void setArrHistory(const fnd::Value &v) { m_arrHistory = v; }
    kit::View *tableHeader();
    bool tableHeaderViewVisible() const { return m_tableHeaderViewVisible; }
    BookSearchHeaderPannel *pannel(int tag) const;

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void searchBarTextDidBeginEditing() override;
    void searchBarTextDidChange() override;
    void resetHeaderPannelView(double width, int tag);

    bool m_tableHeaderViewVisible = false;

private:
    BookSearchHeaderPannel *resetHeaderPannelView(double width, int tag, int index,
                                                  const QString &title, const QString &moreTitle,
                                                  const fnd::Array &data, const QString &key);
    fnd::Dict relatedWordCaches();

    bool m_showHistory = false;
    bool m_showRelated = false;
    QPointer<kit::View> m_tableHeader;
    fnd::Value m_arrHistory;
};
