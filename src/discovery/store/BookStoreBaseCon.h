#pragma once
// The base of the three store homes: what one book source offers for one kind of browsing,
// as a row of tabs over swipeable pages. It picks the source (the one the user chose for
// this home, kept in the user defaults under saveKey, while that source exists and is
// enabled; else the best-weighted usable one, text sources first, not written back), has
// the subclass build one page per tab from that source's configuration, rebuilds the pages
// whenever the source changes (checked at every appearance and after "切换"), and offers
// "切换" (the source picker) and, for homes that have one, "搜索".
//
// Only the page on screen takes part in the home's appearance, as a page coming into view
// would on the phone: a list loads when its tab is first shown, not all at once.
//
// Tab titles in Chinese are ordered by pinyin (titleLess).
//
// Main thread only.

#include "platform/kit/navigation/paging_view.h"
#include "ui/bases/LCViewControllerBase.h"
#include "ui/widgets/EmptyStateView.h"

#include <QPointer>
#include <QStringList>

#include <vector>

class BookStoreBaseCon : public LCViewControllerBase,
                         public kit::PageTitleViewDelegate,
                         public kit::PageContentScrollViewDelegate
{
    Q_OBJECT

public:
    static BookStoreBaseCon *create() { return ui::createScreen<BookStoreBaseCon>(); }
    ~BookStoreBaseCon() override;

    QString noneSourceTip() const { return m_noneSourceTip; }
    QString actionType() const { return m_actionType; }
    QString saveKey() const { return m_saveKey; }
    bool addSearchBtn() const { return m_addSearchBtn; }
    kit::BarButtonItem *searchBtn() const { return m_searchBtn; }
    kit::BarButtonItem *switchBtn() const { return m_switchBtn; }
    QString lastSourceName() const { return m_lastSourceName; }
    kit::PageTitleView *pageTitleView() const { return m_pageTitleView; }
    kit::PageContentScrollView *pageContentScrollView() const { return m_pageContentScrollView; }
    // What the home shows while no source offers it (with the "无可用站点" alert): the tip and
    // the ways to get sources; nullptr or hidden otherwise.
    ui::EmptyStateView *noneSourceView() const { return m_noneSourceView; }
    // The pages of the tabs, in tab order (empty before they are built).
    std::vector<kit::ViewController *> pageControllers() const;

    virtual void onSearchBtnEvent() {}
    void onSwitchBtnEvent();
    // Rebuilds the tabs when the source to use changed (or they were never built).
    void resetContent();
    // Drops the tabs and forgets the source.
    void clear();
    // The source to use for this home, or empty (then the tabs are dropped and an alert
    // says why).
    QString getUseSourceName();
    // The enabled source of weight 1 or more with the greatest weight that offers the
    // action (any, when empty); a "text" source wins over the others; the first in the
    // store's order wins among equals. Empty when none qualifies.
    static QString weightestSourceNameByActionType(const QString &action);
    // The picker confirmed a source: it is kept for this home and the tabs follow it.
    void onBookSourceSwitch(const QString &useSourceName);

    // Titles compared as the interface language orders them (pinyin for Chinese).
    static bool titleLess(const QString &a, const QString &b);

    void pageTitleViewSelectedIndex(kit::PageTitleView *view, int index) override;
    void pageContentScrollViewProgress(kit::PageContentScrollView *view, double progress,
                                       int originalIndex, int targetIndex) override;
    void pageContentScrollViewIndex(kit::PageContentScrollView *view, int index) override;

protected:
    // Set by each home before calling this one.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // One page and one title per tab, in step (nothing in the base).
    virtual void createCons(std::vector<kit::ViewController *> &cons, QStringList &titles,
                            const QString &sourceName);
    std::vector<kit::ViewController *> shownChildren() const override;

    QString m_noneSourceTip;
    QString m_actionType;
    QString m_saveKey;
    bool m_addSearchBtn = false;
    kit::BarButtonItem *m_searchBtn = nullptr;

private:
    void buildPages(const std::vector<kit::ViewController *> &cons, const QStringList &titles);
    void showPage(int index);
    void showNoneSourceAlert();
    void showNoneSourceView();
    void openSourceList();

    kit::BarButtonItem *m_switchBtn = nullptr;
    QString m_lastSourceName;
    kit::PageTitleView *m_pageTitleView = nullptr;
    kit::PageContentScrollView *m_pageContentScrollView = nullptr;
    std::vector<QPointer<kit::ViewController>> m_pages;
    int m_currentPage = 0;
    QPointer<ui::EmptyStateView> m_noneSourceView;
};
