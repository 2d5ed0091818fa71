#pragma once
// The books of one list action of one book source (the store's category pages), with the
// action's filters in a panel above the list. Rows lacking a cover or a description are
// filled in with the source's "bookDetail" action: once scrolling stops, a background pass
// asks for the visible rows one at a time, 0.3 s apart, each row at most once per load of
// page 1. A tap opens the book detail (by class name, "BookDetailController").
//
// The pass works from a snapshot taken on the main thread when it is scheduled (row
// numbers, row dictionaries, what was asked already): the worker never reads the screen's
// rows. It ends at the next row once the screen is hidden or page 1 has replaced the rows;
// in the latter case a new pass is scheduled for the new rows.
//
// Main thread, but for the pass (global queue, paced by the app's clock).

#include "discovery/lists/LPNetListBase.h"

#include <memory>

class BookListCon : public LPNetListBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicConfig READ dicConfig WRITE setDicConfig)
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName)

public:
    static BookListCon *create() { return ui::createScreen<BookListCon>(); }
    ~BookListCon() override;

    fnd::Value dicConfig() const { return m_dicConfig; }
    void setDicConfig(const fnd::Value &v) { m_dicConfig = v; }
    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &v) { m_sourceName = v; }
    fnd::Dict dicDetailLoaded() const { return m_dicDetailLoaded; }
    bool detailLoading() const { return m_detailLoading; }

    void jsNetListQuery(fnd::Dict parserParams, fnd::Dict userInfo) override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    void scrollViewDidEndDragging(kit::ScrollView *scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView *scrollView) override;
    // Schedules a detail pass over the rows visible now, after the delay.
    void loadBookDetailDelay(double seconds);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    struct Pass;
    struct Control;
    static void runPass(const std::shared_ptr<Pass> &pass, size_t from);
    void finishPass(quint64 generation);
    void takeRowDetail(const fnd::Value &response, const fnd::Dict &userInfo);

    fnd::Value m_dicConfig;
    QString m_sourceName;
    fnd::Dict m_dicDetailLoaded;
    bool m_detailLoading = false;
    std::shared_ptr<Control> m_control;
};
