#pragma once
// A paged list of review items from one book source, in one of three modes chosen by what
// it is given: the reviews of a book (a multi-source book: the source's "shupingList"
// action about that book), the review square of a source (nothing given, shupingHome set:
// its "shupingHome" action), or the detail of one review (a review item: the review on top
// when headerHeight is above 0, its replies below, asked with the item as "queryInfo").
// The response's "listStyle" chooses compact rows (0) or cards. A tap opens what the item's
// "subListType" names: 1 the review's detail, 2 a book list ("ShudanDetailCon"), 3 a book
// ("BookDetailController"), both through the router by class name.
//
// Main thread only.

#include "discovery/lists/LPNetListBase.h"
#include "discovery/lists/RowHeightCache.h"

class ShupingListCon : public LPNetListBase
{
    Q_OBJECT
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName)
    Q_PROPERTY(
        fnd::Value dicBookOrShupingInfo READ dicBookOrShupingInfo WRITE setDicBookOrShupingInfo)
    Q_PROPERTY(double headerHeight READ headerHeight WRITE setHeaderHeight)
    Q_PROPERTY(bool shupingHome READ shupingHome WRITE setShupingHome)

public:
    static ShupingListCon *create() { return ui::createScreen<ShupingListCon>(); }

    qint64 listSytle() const { return m_listSytle; }
    bool shupingHome() const { return m_shupingHome; }
    void setShupingHome(bool v) { m_shupingHome = v; }
    double headerHeight() const { return m_headerHeight; }
    void setHeaderHeight(double v) { m_headerHeight = v; }
    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &v) { m_sourceName = v; }
    fnd::Value dicBookOrShupingInfo() const { return m_info; }
    void setDicBookOrShupingInfo(const fnd::Value &v) { m_info = v; }

    // The action this list asks: "shupingList" or "shupingHome".
    QString actionID() const;

    void jsNetListQuery(fnd::Dict parserParams, fnd::Dict userInfo) override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *table,
                                            const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;

private:
    enum class Mode { Book, Square, Detail };
    Mode mode() const;
    void configCell(kit::TableViewCell *cell, const kit::IndexPath &path);
    void pushScreen(kit::ViewController *vc);

    qint64 m_listSytle = 0;
    bool m_shupingHome = false;
    double m_headerHeight = 0;
    QString m_sourceName;
    fnd::Value m_info;
    RowHeightCache m_heights; // of the rows shown
};
