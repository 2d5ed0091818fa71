#pragma once
// The table screen that shows the result list of one request of one book source, page by
// page: pull down for page 1, pull up for the next. The base keeps the paging state, the
// parameters every request carries ("pageIndex", "offset", "lastResponse", "filters",
// "filter"), the stop rule for further pages, the recovery after a failed page and the
// filter groups shown in a panel above the table or behind a bar button.
//
// Subclasses put the raw filter specification in arrFilterModel and choose useFilterPannel
// before the base's viewDidLoad, and send the request in jsNetListQuery().
//
// Only the reply to the page last asked for is taken: a page that arrives after a newer
// pull (say page 4 after a pull back to page 1) is dropped, so it can never be appended to
// the rows of another load.
//
// Main thread only; the engine replies on the main thread.

#include "engine/records/QueryRecords.h"
#include "ui/bases/LCMJRefreshBases.h"
#include "ui/widgets/LCFilterView.h"

#include <QPointer>

class LPNetListBase : public LCMJRefreshTableConBase,
                      public LPNetWorkDelegate,
                      public LCFilterViewDelegate
{
    Q_OBJECT

public:
    static LPNetListBase *create() { return ui::createScreen<LPNetListBase>(); }

    // A filter specification (groups, a text of lines "title::value" and group keys, or a
    // dictionary title -> value) as filter groups; nil for anything else.
    static fnd::Value formatUnKnownFilters(const fnd::Value &filters);

    fnd::Value arrFilterModel() const { return m_arrFilterModel; }
    void setArrFilterModel(const fnd::Value &v) { m_arrFilterModel = v; }
    bool useFilterPannel() const { return m_useFilterPannel; }
    void setUseFilterPannel(bool v) { m_useFilterPannel = v; }
    fnd::Value lastResponse() const { return m_lastResponse; }
    qint64 lastPageIndex() const { return m_lastPageIndex; }
    qint64 curPageIndex() const { return m_curPageIndex; }
    qint64 maxPage() const { return m_maxPage; }
    qint64 total() const { return m_total; }
    // The filter panel or the filter bar button; nullptr without filters.
    LCFilterView *filterView() const { return m_filterView; }
    fnd::Dict lastFilters() const { return m_lastFilters; }

    void onFilterViewChanged(LCFilterView *view) override;
    void refreshControl_onLoadFirstPage() override;
    void refreshControl_onLoadMorePage() override;
    // Sends the page's request; empty in the base.
    virtual void jsNetListQuery(fnd::Dict parserParams, fnd::Dict userInfo);
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

protected:
    void viewWillAppear(bool animated) override;
    void viewDidLoad() override;
    // The value to put under "callback_target" (reaches this screen while it lives).
    fnd::Value callbackTarget() { return LPNetWorkDelegate::targetValue(this, this); }

private:
    void takePage(const fnd::Dict &response, const fnd::Dict &userInfo);
    void restoreFilters();

    fnd::Value m_arrFilterModel;
    bool m_useFilterPannel = false;
    fnd::Value m_lastResponse;
    qint64 m_lastPageIndex = 0;
    qint64 m_curPageIndex = 0;
    qint64 m_maxPage = 20;
    qint64 m_total = 2000;
    LCFilterView *m_filterView = nullptr;
    fnd::Dict m_lastFilters;
};
