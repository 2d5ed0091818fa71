#pragma once
// A plain screen whose content is one scrolling view built on demand: a table (type 0, the
// default), a collection view (type 1, a flow layout and plain cells unless set), or a
// plain scroll view (any other type). Changing the type drops the
// views built so far; the next access builds the new kind. scrollViewClass names a
// registered scroll view class to build instead of the kit's (ui::registerScrollViewClass).
//
// Main thread only.

#include "platform/kit/lists/collection_view.h"
#include "platform/kit/lists/table_view.h"
#include "ui/bases/LCViewControllerBase.h"

#include <QPointer>

#include <memory>

class LCScrollViewControllerBase : public LCViewControllerBase,
                                   public kit::TableViewDataSource,
                                   public kit::TableViewDelegate,
                                   public kit::CollectionViewDataSource,
                                   public kit::CollectionViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(qint64 scrollViewType READ scrollViewType WRITE setScrollViewType)
    Q_PROPERTY(QString scrollViewClass READ scrollViewClass WRITE setScrollViewClass)
    Q_PROPERTY(qint64 tableStyle READ tableStyle WRITE setTableStyle)

public:
    static LCScrollViewControllerBase *create()
    {
        return ui::createScreen<LCScrollViewControllerBase>();
    }
    ~LCScrollViewControllerBase() override;

    virtual void setScrollViewType(qint64 type);
    qint64 scrollViewType() const { return m_scrollViewType; }
    // The table when the type is 0 (built on first use), else what was built before or nullptr.
    kit::TableView *tableView();
    // The collection view when the type is 1 (built on first use), else what was built before.
    kit::CollectionView *collectionView();
    // The view of the current type, built on first use.
    virtual kit::ScrollView *scrollView();

    QString scrollViewClass() const { return m_scrollViewClass; }
    void setScrollViewClass(const QString &name) { m_scrollViewClass = name; }
    qint64 tableStyle() const { return m_tableStyle; }
    void setTableStyle(qint64 style) { m_tableStyle = style; }
    // Used when the collection view is built (which takes it over); a flow layout when none.
    kit::CollectionViewLayout *collectionViewLayout() const
    {
        return m_layout ? m_layout.get() : m_givenLayout;
    }
    void setCollectionViewLayout(kit::CollectionViewLayout *layout) { m_layout.reset(layout); }

    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    QString tableViewTitleForFooterInSection(kit::TableView *, int section) override;
    int collectionViewNumberOfItemsInSection(kit::CollectionView *, int section) override;
    kit::CollectionViewCell *
    collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                         const kit::IndexPath &path) override;

protected:
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    kit::ScrollView *current() const;

    qint64 m_scrollViewType = 0;
    QString m_scrollViewClass;
    qint64 m_tableStyle = 0;
    QPointer<kit::TableView> m_tableView;
    QPointer<kit::ScrollView> m_plainScrollView;
    QPointer<kit::CollectionView> m_collectionView;
    std::unique_ptr<kit::CollectionViewLayout> m_layout;
    kit::CollectionViewLayout *m_givenLayout = nullptr; // handed to the collection view
};
