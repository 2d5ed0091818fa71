/*
 * Builds one scrolling view of the current type on first access, adds it to the screen's view and
 * makes the screen its delegate and, for lists, its data source. scrollView() is the general entry
 * and forwards types 0 and 1 to tableView() and collectionView(). Rows and items are counted from
 * arrBaseData(), and cells go by the shared identifier "cellId". Class names, style, layout and
 * cell class are read while the view is built, so they must be set before the first access.
 */
#include "ui/bases/LCScrollViewControllerBase.h"

#include "platform/kit/lists/collection_layout.h"
#include "ui/bases/CellClasses.h"
#include "ui/bases/ContentInsets.h"

LCScrollViewControllerBase::~LCScrollViewControllerBase()
{
    // The views outlive nothing of ours: they must not call back while the screen goes.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_plainScrollView) m_plainScrollView->setDelegate(nullptr);
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

// Setting the same type again keeps the built view. A real change detaches and drops whatever
// exists, and nothing new is built until the next access.
void LCScrollViewControllerBase::setScrollViewType(qint64 type)
{
    if (type == m_scrollViewType) return;
    if (m_plainScrollView) {
        m_plainScrollView->setDelegate(nullptr);
        m_plainScrollView->removeFromSuperview();
        // Deletion waits for the event loop, so a type change made from one of the view's own
        // callbacks doesn't destroy it while it is still running.
        m_plainScrollView->deleteLater();
    }
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
        m_tableView->removeFromSuperview();
        m_tableView->deleteLater();
    }
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
        m_collectionView->removeFromSuperview();
        m_collectionView->deleteLater();
    }
    m_plainScrollView = nullptr;
    m_tableView = nullptr;
    m_collectionView = nullptr;
    // This raw pointer belongs with the collection view being dropped, so it must not outlive it
    // here.
    m_givenLayout = nullptr;
    m_scrollViewType = type;
}

// For any type but 0 this builds nothing and returns the stored pointer, which setScrollViewType()
// has cleared on a change of type.
kit::TableView *LCScrollViewControllerBase::tableView()
{
    if (m_scrollViewType == 0 && !m_tableView) {
        // Only 1 means grouped; any other number gives a plain table.
        const kit::TableStyle style =
            m_tableStyle == 1 ? kit::TableStyle::Grouped : kit::TableStyle::Plain;
        kit::TableView *table = nullptr;
        if (ui::ScrollViewFactory factory = ui::scrollViewFactory(m_scrollViewClass))
            table = dynamic_cast<kit::TableView *>(factory(0, style));
        if (!table) table = new kit::TableView(QRectF(), style);
        table->setFrame(view()->bounds());
        table->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        table->setBackgroundColor(view()->backgroundColor());
        // The screen inherits both a table and a collection delegate, and the cast names the one
        // meant.
        table->setDelegate(static_cast<kit::TableViewDelegate *>(this));
        table->setDataSource(this);
        view()->addSubview(table);
        // Without a registered cell class the table asks tableViewCellForRowAtIndexPath(), which
        // falls back to an empty cell.
        if (!cellClass().isEmpty()) {
            if (ui::TableCellFactory cells = ui::tableCellFactory(cellClass()))
                table->registerCell(QStringLiteral("cellId"), cells);
        }
        m_tableView = table;
        ui::adjustContentInsets(this, table);
    }
    return m_tableView;
}

kit::CollectionView *LCScrollViewControllerBase::collectionView()
{
    if (m_scrollViewType == 1 && !m_collectionView) {
        // The default name is stored in the screen itself, so cellClass() reports it from now on.
        if (cellClass().isEmpty()) setCellClass(QStringLiteral("UICollectionViewCell"));
        // release() gives up ownership, since the collection view takes the layout over; keeping
        // it in m_layout as well would delete it twice.
        kit::CollectionViewLayout *layout =
            m_layout ? m_layout.release() : new kit::CollectionViewFlowLayout;
        kit::CollectionView *cv = nullptr;
        if (ui::ScrollViewFactory factory = ui::scrollViewFactory(m_scrollViewClass))
            cv = dynamic_cast<kit::CollectionView *>(factory(1, kit::TableStyle::Plain));
        // A view from a factory already exists and gets its layout afterwards, while the kit's own
        // takes it in the constructor.
        if (cv)
            cv->setCollectionViewLayout(layout);
        else
            cv = new kit::CollectionView(QRectF(), layout);
        // m_layout is empty after the release, so collectionViewLayout() answers from this pointer
        // once the view is built.
        m_givenLayout = layout;
        cv->setFrame(view()->bounds());
        cv->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        cv->setBackgroundColor(view()->backgroundColor());
        cv->setDataSource(this);
        cv->setDelegate(this);
        view()->addSubview(cv);
        if (ui::CollectionCellFactory cells = ui::collectionCellFactory(cellClass()))
            cv->registerCell(QStringLiteral("cellId"), cells);
        m_collectionView = cv;
        ui::adjustContentInsets(this, cv);
    }
    return m_collectionView;
}

// Unlike scrollView(), this never builds: it returns nullptr until the view of the current type
// has been accessed.
kit::ScrollView *LCScrollViewControllerBase::current() const
{
    switch (m_scrollViewType) {
    case 0:
        return m_tableView;
    case 1:
        return m_collectionView;
    default:
        return m_plainScrollView;
    }
}

// Every type other than 0 and 1, negative ones included, ends in the plain scroll view.
kit::ScrollView *LCScrollViewControllerBase::scrollView()
{
    if (m_scrollViewType == 0) return tableView();
    if (m_scrollViewType == 1) return collectionView();
    if (!m_plainScrollView) {
        kit::ScrollView *scroll = nullptr;
        if (ui::ScrollViewFactory factory = ui::scrollViewFactory(m_scrollViewClass))
            scroll = factory(2, kit::TableStyle::Plain);
        if (!scroll) scroll = new kit::ScrollView;
        scroll->setFrame(view()->bounds());
        scroll->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        scroll->setBackgroundColor(view()->backgroundColor());
        scroll->setDelegate(static_cast<kit::TableViewDelegate *>(this));
        view()->addSubview(scroll);
        m_plainScrollView = scroll;
        ui::adjustContentInsets(this, scroll);
    }
    return m_plainScrollView;
}

void LCScrollViewControllerBase::viewWillAppear(bool animated)
{
    LCViewControllerBase::viewWillAppear(animated);
    // Uses current() so that appearing or laying out doesn't create a view nobody has asked for.
    ui::adjustContentInsets(this, current());
}

void LCScrollViewControllerBase::viewWillLayoutSubviews()
{
    LCViewControllerBase::viewWillLayoutSubviews();
    ui::adjustContentInsets(this, current());
}

// The section is ignored, so a subclass with several sections must override this or each one
// reports the full array. Data that is not an array counts as no rows.
int LCScrollViewControllerBase::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    const fnd::Value &data = arrBaseData();
    return data.isArray() ? int(data.array().size()) : 0;
}

kit::TableViewCell *
LCScrollViewControllerBase::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                           const kit::IndexPath &path)
{
    // Subclasses provide their cells; an empty row stands in until they do.
    if (kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path))
        return cell;
    // The new cell carries the same identifier that the lookup above uses.
    return new kit::TableViewCell(kit::CellStyle::Default, QStringLiteral("cellId"));
}

// metaObject() is virtual, so the title is looked up under the class name of the actual subclass,
// provided it declares Q_OBJECT. The last argument selects header (true) or footer (false); no
// title found gives an empty string.
QString LCScrollViewControllerBase::tableViewTitleForHeaderInSection(kit::TableView *, int section)
{
    return ui::ScreenBaseCore::sectionTitle(QString::fromLatin1(metaObject()->className()), section,
                                            true)
        .value_or(QString());
}

QString LCScrollViewControllerBase::tableViewTitleForFooterInSection(kit::TableView *, int section)
{
    return ui::ScreenBaseCore::sectionTitle(QString::fromLatin1(metaObject()->className()), section,
                                            false)
        .value_or(QString());
}

// Counts as the table does: one item per array element, whatever the section, and none if the data
// is not an array.
int LCScrollViewControllerBase::collectionViewNumberOfItemsInSection(kit::CollectionView *, int)
{
    const fnd::Value &data = arrBaseData();
    return data.isArray() ? int(data.array().size()) : 0;
}

kit::CollectionViewCell *
LCScrollViewControllerBase::collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                                                 const kit::IndexPath &path)
{
    if (kit::CollectionViewCell *cell =
            cv->dequeueReusableCellWithReuseIdentifier(QStringLiteral("cellId"), path))
        return cell;
    return new kit::CollectionViewCell(QStringLiteral("cellId"));
}
