#pragma once
// The reviews of one book across its sources: the multi-source search (reviews only) finds
// the sources that know the book; the screen embeds the review list of one of them, the
// one chosen for this book before in this run when the book still lists it and it offers
// reviews, else the first source of the book that offers them. "切换" lists the book's
// sources with reviews, the current one marked; a choice is remembered for the book
// (memory cache "shupingSourceName", key = the book key) until the app ends.
//
// Main thread only; the search's progress arrives as "dNotifyName_SearchBookSourceResponse"
// on the main thread.

#include "ui/bases/LCMJRefreshBases.h"

#include <QPointer>

class ShupingListCon;

class ShupingSourceList : public LCMJRefreshScrollConBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicBook READ dicBook WRITE setDicBook)

public:
    static ShupingSourceList *create() { return ui::createScreen<ShupingSourceList>(); }
    ~ShupingSourceList() override;

    fnd::Value dicBook() const { return m_dicBook; }
    void setDicBook(const fnd::Value &book) { m_dicBook = book; }
    QString bookKey() const { return m_bookKey; }
    ShupingListCon *listCon() const { return m_listCon; }
    kit::BarButtonItem *switchBtn() const { return m_switchBtn; }

    // Shows the reviews of the chosen source (see above); nothing changes without one.
    void resetContent();
    void onSwitchBtnEvent(kit::BarButtonItem *item);
    void refreshControl_onLoadFirstPage() override;
    // The book's sources, in the book's order, whose "shupingList" rules are usable.
    QStringList reviewSources() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void onSearchBookSourceResponse(const fnd::Dict &userInfo);
    void showNoReviews();

    kit::BarButtonItem *m_switchBtn = nullptr;
    QPointer<ShupingListCon> m_listCon;
    QString m_cacheType = QStringLiteral("shupingSourceName");
    QString m_bookKey;
    fnd::Value m_dicBook;
    QObject m_observer;
};
