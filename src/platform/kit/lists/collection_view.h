/*
 * Declares a scrolling view that shows a data source's items where a layout object puts them,
 * along with the cell and supplementary view classes it displays. The view owns its layout,
 * whereas the data source and delegate are bare pointers, so whoever sets them must keep them
 * alive or clear them. Item counts, displayed views and selected paths sit in separate members
 * that describe the same items, so a change to the items has to reach them all.
 */
#pragma once
// A virtualised collection in the platform's manner: a layout places cells and section
// headers/footers, only those in view (plus a margin) exist, and they are reused by
// identifier. Selection, updates with animation and the data source and delegate calls
// follow the table view (table_view.h); methods are named after the platform's selectors.

#include "platform/kit/lists/collection_layout.h"
#include "platform/kit/lists/scroll_view.h"

#include <functional>
#include <map>
#include <memory>

namespace kit {

class CollectionView;
class TapGestureRecognizer;

// Section headers and footers; cells are reusable views too.
class CollectionReusableView : public View
{
public:
    explicit CollectionReusableView(const QString &reuseIdentifier = {})
        : m_reuseId(reuseIdentifier)
    {
    }
    QString reuseIdentifier() const { return m_reuseId; }
    // Empty here, but CollectionViewCell overrides it: a cell subclass with its own reset must
    // call that version too, or the cell's part is skipped.
    virtual void prepareForReuse() {}

private:
    // CollectionView needs this to reach m_poolKey, which has no accessor.
    friend class CollectionView;
    QString m_reuseId;
    QString m_poolKey; // kind and identifier
};

class CollectionViewCell : public CollectionReusableView
{
public:
    explicit CollectionViewCell(const QString &reuseIdentifier = {});
    View *contentView() const { return m_content; }
    bool isSelected() const { return m_selected; }
    // m_selected is private, so an override must call this version for isSelected() to follow. The
    // same goes for setHighlighted().
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // Shown behind the content while selected; none by default (cells show selection themselves).
    void setSelectedBackgroundView(View *view);
    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    // Has no initialiser, unlike the members below, so the constructor must set it before
    // contentView() is of use.
    View *m_content;
    View *m_selectedBackground = nullptr;
    bool m_selected = false;
    bool m_highlighted = false;
};

// Defined in a source file as ordinary globals: another file's static initialiser may run before
// they are constructed and should not read them.
extern const QString kElementKindSectionHeader; // "sectionHeader"
extern const QString kElementKindSectionFooter; // "sectionFooter"

// Only the item count and the cell are mandatory. A source that overrides just those two has one
// section and no supplementary views.
class CollectionViewDataSource
{
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView *) { return 1; }
    virtual int collectionViewNumberOfItemsInSection(CollectionView *, int section) = 0;
    virtual CollectionViewCell *collectionViewCellForItemAtIndexPath(CollectionView *,
                                                                     const IndexPath &) = 0;
    virtual CollectionReusableView *collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        CollectionView *, const QString & /*kind*/, const IndexPath &)
    {
        // Null is the default answer, so code that asks for a supplementary view must be ready for
        // it.
        return nullptr;
    }
};

// With the flow layout's questions: sizes answer an invalid QSizeF, spacings a negative
// number and insets nothing to mean "the layout's own value".
class CollectionViewDelegate : public ScrollViewDelegate
{
public:
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView *, const IndexPath &)
    {
        return true;
    }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView *, const IndexPath &) {}
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView *, const IndexPath &) {}
    virtual void collectionViewWillDisplayCellForItemAtIndexPath(CollectionView *,
                                                                 CollectionViewCell *,
                                                                 const IndexPath &)
    {
    }
    virtual void collectionViewDidEndDisplayingCellForItemAtIndexPath(CollectionView *,
                                                                      CollectionViewCell *,
                                                                      const IndexPath &)
    {
    }
    virtual QSizeF collectionViewLayoutSizeForItemAtIndexPath(CollectionView *,
                                                              CollectionViewLayout *,
                                                              const IndexPath &)
    {
        // A default QSizeF is -1 by -1 and therefore invalid. 0 by 0 is valid, so it counts as a
        // real answer and not as "use the layout's value".
        return {};
    }
    virtual std::optional<EdgeInsets>
    collectionViewLayoutInsetForSectionAtIndex(CollectionView *, CollectionViewLayout *, int)
    {
        // Zero insets are a legitimate answer, which is why absence needs an optional here.
        return std::nullopt;
    }
    virtual double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView *,
                                                                           CollectionViewLayout *,
                                                                           int)
    {
        // Zero would be a real spacing, with lines touching, so only a negative number can stand
        // for "not given".
        return -1;
    }
    virtual double
    collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CollectionView *,
                                                                 CollectionViewLayout *, int)
    {
        return -1;
    }
    virtual QSizeF collectionViewLayoutReferenceSizeForHeaderInSection(CollectionView *,
                                                                       CollectionViewLayout *, int)
    {
        return {};
    }
    virtual QSizeF collectionViewLayoutReferenceSizeForFooterInSection(CollectionView *,
                                                                       CollectionViewLayout *, int)
    {
        return {};
    }
};

class CollectionView : public ScrollView
{
public:
    using CellFactory = std::function<CollectionReusableView *(const QString &reuseIdentifier)>;

    // Takes ownership of the layout (a flow layout when none is given).
    explicit CollectionView(const QRectF &frame = QRectF(), CollectionViewLayout *layout = nullptr,
                            View *parent = nullptr);
    ~CollectionView() override;

    // Ownership stays with the view: callers must not delete the result, nor keep it once the
    // layout is replaced.
    CollectionViewLayout *collectionViewLayout() const { return m_layout.get(); }
    void setCollectionViewLayout(CollectionViewLayout *layout);
    CollectionViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource *source);
    CollectionViewDelegate *delegate() const { return m_delegate; }
    // The delegate type derives from ScrollViewDelegate, so one object can answer both the
    // scrolling and the item callbacks.
    void setDelegate(CollectionViewDelegate *delegate);

    // CellFactory is typed for any reusable view, so the compiler does not check that a factory
    // given here builds a CollectionViewCell, the type the cell dequeue method returns.
    void registerCell(const QString &reuseIdentifier, CellFactory factory);
    void registerSupplementaryView(const QString &kind, const QString &reuseIdentifier,
                                   CellFactory factory);
    // Always answers a cell: from the pool, the registered factory or a plain one.
    CollectionViewCell *dequeueReusableCellWithReuseIdentifier(const QString &reuseIdentifier,
                                                               const IndexPath &path);
    CollectionReusableView *dequeueReusableSupplementaryView(const QString &kind,
                                                             const QString &reuseIdentifier,
                                                             const IndexPath &path);

    void reloadData();
    void reloadItemsAtIndexPaths(const std::vector<IndexPath> &paths);
    void insertItemsAtIndexPaths(const std::vector<IndexPath> &paths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath> &paths);
    void reloadSections(const std::vector<int> &sections);
    void insertSections(const std::vector<int> &sections);
    void deleteSections(const std::vector<int> &sections);
    // Positions follow the ListUpdate rule: deletes and reloads name old positions, inserts final
    // ones. With three items, deleting item 0 and inserting at item 2 moves old items 1 and 2 to 0
    // and 1, and the new one comes last. The completion defaults to an empty function, which
    // throws if called untested.
    void performBatchUpdates(const std::function<void()> &updates,
                             const std::function<void(bool)> &completion = {});

    // Answers from m_counts without asking the data source, so a change there goes unseen until
    // m_counts is brought up to date. Counts of {3, 0, 5} mean three sections: an empty section
    // still counts.
    int numberOfSections() const { return int(m_counts.size()); }
    int numberOfItemsInSection(int section) const;
    CollectionViewCell *cellForItemAtIndexPath(const IndexPath &path) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell *cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(const QPointF &contentPoint) const;
    std::vector<CollectionViewCell *> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    void scrollToItemAtIndexPath(const IndexPath &path, ScrollPosition position, bool animated);

    // A plain field: assigning it runs no code, so switching selection off does not by itself
    // clear paths already selected. The same holds for allowsMultipleSelection.
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const IndexPath &path, bool animated, ScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath &path, bool animated);

protected:
    void contentOffsetChanged() override;
    void layoutSubviews() override;

private:
    using Key = std::pair<int, IndexPath>; // kind (LayoutAttributes::Kind) and path
    void ensureLoaded();
    void relayout();
    void tile();
    CollectionReusableView *makeView(const LayoutAttributes &a);
    void recycle(CollectionReusableView *view, const Key &key);
    void recycleAll();
    // Writing "class" here declares ListUpdate in this namespace, which lets the header use
    // references and pointers to it without including list_updates.h.
    void applyUpdate(const class ListUpdate &update);
    void onTap();
    void poolPush(CollectionReusableView *view);

    std::unique_ptr<CollectionViewLayout> m_layout;
    CollectionViewDataSource *m_dataSource = nullptr;
    CollectionViewDelegate *m_delegate = nullptr;
    std::vector<int> m_counts;
    bool m_loaded = false;
    bool m_tiling = false;
    // The kind in the key lets an item and a header share a path such as {0, 0}. Iteration goes by
    // kind first, then section, then row.
    std::map<Key, CollectionReusableView *> m_visible;
    // With the kind in the key, a header and a cell registered under the same identifier do not
    // end up in each other's pool.
    std::map<QString, std::vector<CollectionReusableView *>> m_pool; // by kind + identifier
    std::map<QString, CellFactory> m_factories;
    // Holds positions, not items: after an insert above it, an unadjusted path would name a
    // different item.
    std::vector<IndexPath> m_selected;
    TapGestureRecognizer *m_tap = nullptr;
    class ListUpdate *m_batch = nullptr;
};

} // namespace kit
