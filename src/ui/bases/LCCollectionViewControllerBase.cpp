/*
 * Builds a collection view that fills the screen, with the screen as its data source and delegate.
 * Loading the view creates it and registers the named cell class; each appearance and layout then
 * fits its insets to the bars. Items are counted from the base data, and cells come from the reuse
 * queue or, failing that, are plain ones.
 */
#include "ui/bases/LCCollectionViewControllerBase.h"

#include "core/device/LCDeviceInfoManager.h"
#include "platform/kit/lists/collection_layout.h"
#include "ui/bases/CellClasses.h"
#include "ui/bases/ContentInsets.h"
#include "ui/bases/UiServices.h"

LCCollectionViewControllerBase::~LCCollectionViewControllerBase()
{
    // The collection view may outlive this part of the screen, so it must not keep pointers to it.
    // The QPointer is null if the view is already gone or was never made.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

kit::CollectionView *LCCollectionViewControllerBase::collectionView()
{
    // Called for its effect: it loads the view, and viewDidLoad sets the member returned next.
    view();
    return m_collectionView;
}

void LCCollectionViewControllerBase::viewDidLoad()
{
    ui::LCScreenBase<kit::ViewController>::viewDidLoad();
    auto *cv = new kit::CollectionView(view()->bounds(), new kit::CollectionViewFlowLayout, view());
    cv->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    cv->setDataSource(this);
    cv->setDelegate(this);
    const QColor background = ui::UiServices::current().device->backGroundColor().current();
    view()->setBackgroundColor(background);
    cv->setBackgroundColor(background);
    // The name is read once, so it has to be set before the view loads. An unregistered name
    // registers nothing.
    if (!cellClass().isEmpty()) {
        if (ui::CollectionCellFactory cells = ui::collectionCellFactory(cellClass()))
            cv->registerCell(QStringLiteral("cellId"), cells);
    }
    m_collectionView = cv;
}

void LCCollectionViewControllerBase::viewWillAppear(bool animated)
{
    ui::LCScreenBase<kit::ViewController>::viewWillAppear(animated);
    ui::adjustContentInsets(this, m_collectionView);
}

void LCCollectionViewControllerBase::viewWillLayoutSubviews()
{
    ui::LCScreenBase<kit::ViewController>::viewWillLayoutSubviews();
    // Repeated at each layout, since the bar's frame can change after the screen appeared.
    ui::adjustContentInsets(this, m_collectionView);
}

int LCCollectionViewControllerBase::collectionViewNumberOfItemsInSection(kit::CollectionView *, int)
{
    // The section is ignored, so each section has the same count; data that is not a list counts
    // as 0.
    const fnd::Value &data = arrBaseData();
    return data.isArray() ? int(data.array().size()) : 0;
}

kit::CollectionViewCell *
LCCollectionViewControllerBase::collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                                                     const kit::IndexPath &path)
{
    // Subclasses provide their cells; an empty cell stands in until they do.
    if (kit::CollectionViewCell *cell =
            cv->dequeueReusableCellWithReuseIdentifier(QStringLiteral("cellId"), path))
        return cell;
    return new kit::CollectionViewCell(QStringLiteral("cellId"));
}
