#pragma once
// The collection twin of the screen base: a screen whose content is a collection view with
// a flow layout, the screen as data source and delegate, the cell class registered under
// "cellId" and items counted from arrBaseData. Subclasses provide their cells.
//
// Main thread only.

#include "platform/kit/lists/collection_view.h"
#include "platform/kit/navigation/view_controller.h"
#include "ui/bases/LCScreenBase.h"

#include <QPointer>

class LCCollectionViewControllerBase : public ui::LCScreenBase<kit::ViewController>,
                                       public kit::CollectionViewDataSource,
                                       public kit::CollectionViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool showNvBar READ showNvBar WRITE setShowNvBar)
    Q_PROPERTY(bool checkNvBar READ checkNvBar WRITE setCheckNvBar)
    Q_PROPERTY(QString cellClass READ cellClass WRITE setCellClass)

public:
    static LCCollectionViewControllerBase *create()
    {
        return ui::createScreen<LCCollectionViewControllerBase>();
    }
    ~LCCollectionViewControllerBase() override;

    kit::CollectionView *collectionView();

    int collectionViewNumberOfItemsInSection(kit::CollectionView *, int section) override;
    kit::CollectionViewCell *
    collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                         const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    QPointer<kit::CollectionView> m_collectionView;
};
