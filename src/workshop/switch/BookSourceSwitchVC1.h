#pragma once
// "选择站点": the sources a book was found on, each with its latest chapter and how old that
// is, the one in use checked in red. Rows in view join an update queue that queries one
// stale catalogue every 0.5 s while the screen shows (each source once per screen life;
// "更新" forces one). A pull, or the first appearance of a book with fewer than five
// sources, searches the other sources for it. A second section lists books of the same
// name by other authors. A source row opens its catalogue, where reading goes on from it.
//
// Main thread only.

#include "engine/records/QueryRecords.h"
#include "ui/bases/LCMJRefreshBases.h"

#include <QObject>
#include <QSet>

class BookSourceSwitchVC1 : public LCMJRefreshTableConBase, public LPNetWorkDelegate
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicFatBook READ dicFatBook WRITE setDicFatBook)

public:
    BookSourceSwitchVC1() : LCMJRefreshTableConBase(kit::TableStyle::Grouped) {}
    static BookSourceSwitchVC1 *create() { return ui::createScreen<BookSourceSwitchVC1>(); }

    fnd::Value dicFatBook() const { return m_book; }
    void setDicFatBook(const fnd::Value &book)
    {
        m_book = book.isDict() ? book.dict() : fnd::Dict();
    }

    void reloadSource();
    void reloadRowBySourceName(const QString &name);
    void addToCatalogUpdateQueue(const QString &name);
    void timeUpdate();
    void catalogUpdateBySourceName(const QString &name, bool ignoringCache);
    void onRemoveDifAuthorEvent(const QString &author);
    bool isWaiting(const QString &name) const { return m_wait.contains(name); }
    bool isUpdating(const QString &name) const { return m_updating.contains(name); }
    const QStringList &arrRelatedBook() const { return m_authors; }

    void refreshControl_onLoadFirstPage() override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    QString tableViewTitleForFooterInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    void tableViewDidEndDisplayingCellForRowAtIndexPath(kit::TableView *, kit::TableViewCell *,
                                                        const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void onSearchBookSourceResponse(const fnd::Value &userInfo);
    void scheduleTick(int generation);
    QString nameAt(int row) const { return m_names.value(row); }

    fnd::Dict m_book;
    QStringList m_names;   // section 0
    QStringList m_authors; // section 1
    bool m_hasAuthors = false;
    QSet<QString> m_wait, m_updating, m_updated;
    qint64 m_interval = 1800;
    double m_timeStamp = 0;
    int m_timerGeneration = 0;
    bool m_timerRunning = false;
    QObject m_observers;
};
