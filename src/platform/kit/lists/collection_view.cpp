/*
 * Shows a scrollable collection by keeping views just for the items near the visible area.
 * relayout() loads the counts from the data source, lets the layout compute frames and then calls
 * tile(), which recycles views that left the area and makes those that entered it; scrolling runs
 * tile() alone. m_visible maps kind and index path to the live view, and m_pool holds hidden views
 * for reuse. Selection is stored as index paths apart from the cells, so it outlives recycling.
 * Updates move both to their new paths before the next layout.
 */
#include "platform/kit/lists/collection_view.h"

#include "platform/kit/views/animation.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/lists/list_updates.h"

#include <algorithm>

namespace kit {

// The data source receives these strings as the kind, and views have to be registered and dequeued
// under the same ones to be found.
const QString kElementKindSectionHeader = QStringLiteral("sectionHeader");
const QString kElementKindSectionFooter = QStringLiteral("sectionFooter");

namespace {

// Views are kept this far beyond the visible area on each side: at offset 100 and height 400,
// tiles cover 78 to 522.
constexpr double kTileMargin = 22;
// Applies to each pool key separately, not to the view as a whole.
constexpr size_t kPoolLimit = 32;

QString kindName(int kind)
{
    return kind == LayoutAttributes::Header   ? kElementKindSectionHeader
           : kind == LayoutAttributes::Footer ? kElementKindSectionFooter
                                              : QStringLiteral("cell");
}

QString poolKey(const QString &kind, const QString &id)
{
    // The separator keeps pairs apart that would join to the same text, such as "ab" with "c" and
    // "a" with "bc".
    return kind + QLatin1Char('\n') + id;
}

} // namespace

// ---- Cells

CollectionViewCell::CollectionViewCell(const QString &reuseIdentifier)
    : CollectionReusableView(reuseIdentifier)
{
    m_content = new View(this);
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    // The background shows while either flag is set, so clearing one must still look at the other.
    if (m_selectedBackground) m_selectedBackground->setHidden(!(m_selected || m_highlighted));
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    if (m_selectedBackground) m_selectedBackground->setHidden(!(m_selected || m_highlighted));
}

void CollectionViewCell::setSelectedBackgroundView(View *view)
{
    // The cell owns its background view and deletes the old one when another is set.
    delete m_selectedBackground;
    m_selectedBackground = view;
    if (view) {
        // Index 0 puts it behind the content view.
        insertSubview(view, 0);
        view->setHidden(!(m_selected || m_highlighted));
    }
    setNeedsLayout();
}

void CollectionViewCell::prepareForReuse()
{
    // Clears what the last item left behind; makeView() sets the selection again from the stored
    // index paths.
    setSelected(false);
    setHighlighted(false);
}

void CollectionViewCell::layoutSubviews()
{
    const QRectF r(QPointF(0, 0), frame().size());
    m_content->setFrame(r);
    if (m_selectedBackground) m_selectedBackground->setFrame(r);
}

// ---- Collection view

CollectionView::CollectionView(const QRectF &frame, CollectionViewLayout *layout, View *parent)
    : ScrollView(frame, parent), m_layout(layout ? layout : new CollectionViewFlowLayout)
{
    // The layout reads counts, sizes and delegate through this pointer, and the flow layout
    // computes nothing without it.
    m_layout->m_view = this;
    m_tap = new TapGestureRecognizer([this](GestureRecognizer *g) {
        if (g->state() == GestureRecognizer::Ended) onTap();
    });
    addGestureRecognizer(m_tap);
}

CollectionView::~CollectionView()
{
    ScrollView::setDelegate(nullptr);
}

void CollectionView::setCollectionViewLayout(CollectionViewLayout *layout)
{
    // The view takes ownership of the new layout and drops the old one. Null is ignored, so there
    // is always a layout to ask.
    if (!layout || layout == m_layout.get()) return;
    m_layout.reset(layout);
    m_layout->m_view = this;
    relayout();
}

void CollectionView::setDataSource(CollectionViewDataSource *source)
{
    m_dataSource = source;
    // The counts are asked for again at the next layout pass, not at once.
    m_loaded = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(CollectionViewDelegate *delegate)
{
    m_delegate = delegate;
    // The base class keeps its own pointer for scroll events, so both have to be set.
    ScrollView::setDelegate(delegate);
    m_loaded = false;
    setNeedsLayout();
}

void CollectionView::registerCell(const QString &id, CellFactory factory)
{
    m_factories[poolKey(QStringLiteral("cell"), id)] = std::move(factory);
}

void CollectionView::registerSupplementaryView(const QString &kind, const QString &id,
                                               CellFactory factory)
{
    m_factories[poolKey(kind, id)] = std::move(factory);
}

// Takes a view from the pool of this kind and identifier, else from the registered factory, else
// makes a plain one, so it never returns null. Just the pooled views go through prepareForReuse().
CollectionReusableView *CollectionView::dequeueReusableSupplementaryView(const QString &kind,
                                                                         const QString &id,
                                                                         const IndexPath &)
{
    const QString key = poolKey(kind, id);
    auto &pool = m_pool[key];
    CollectionReusableView *view = nullptr;
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto f = m_factories.find(key);
    view = f != m_factories.end() ? f->second(id) : nullptr;
    if (!view)
        view = kind == QStringLiteral("cell") ? new CollectionViewCell(id)
                                              : new CollectionReusableView(id);
    view->m_reuseId = id;
    // Remembered so that poolPush() returns the view to the pool it is later looked for in,
    // whatever identifier the factory gave it.
    view->m_poolKey = key;
    return view;
}

CollectionViewCell *CollectionView::dequeueReusableCellWithReuseIdentifier(const QString &id,
                                                                           const IndexPath &path)
{
    CollectionReusableView *v = dequeueReusableSupplementaryView(QStringLiteral("cell"), id, path);
    if (auto *cell = dynamic_cast<CollectionViewCell *>(v)) return cell;
    delete v; // a factory that made the wrong kind of view
    auto *cell = new CollectionViewCell(id);
    cell->m_poolKey = poolKey(QStringLiteral("cell"), id);
    return cell;
}

// Answers from the counts of the last load and does not ask the data source, which keeps layout
// and tiles consistent with each other. Sections out of range have no items.
int CollectionView::numberOfItemsInSection(int section) const
{
    return section >= 0 && section < int(m_counts.size()) ? m_counts[size_t(section)] : 0;
}

void CollectionView::ensureLoaded()
{
    if (m_loaded) return;
    // Set before asking, so a data source that triggers another layout from its answer does not
    // start a second load.
    m_loaded = true;
    m_counts.clear();
    if (!m_dataSource) return;
    const int sections = std::max(0, m_dataSource->numberOfSectionsInCollectionView(this));
    for (int s = 0; s < sections; ++s)
        m_counts.push_back(
            std::max(0, m_dataSource->collectionViewNumberOfItemsInSection(this, s)));
}

// The order matters: the layout needs the counts, and tile() needs the frames and the content
// size.
void CollectionView::relayout()
{
    ensureLoaded();
    m_layout->prepareLayout();
    setContentSize(m_layout->collectionViewContentSize());
    tile();
}

void CollectionView::layoutSubviews()
{
    relayout();
    ScrollView::layoutSubviews();
}

void CollectionView::contentOffsetChanged()
{
    // Scrolling changes which items are near the view, not their frames, so the layout is not
    // prepared again.
    if (m_loaded) tile();
}

void CollectionView::reloadData()
{
    // Recycling first fills the pool, so the layout below can reuse these views. A reload also
    // drops the selection.
    recycleAll();
    m_selected.clear();
    m_loaded = false;
    relayout();
}

// Makes the live views match what the layout reports for the area. Views that leave are recycled
// before new ones are made, so a cell scrolled off at one end can serve the other.
void CollectionView::tile()
{
    if (m_tiling || !m_loaded || !m_dataSource) return;
    // Data source and delegate calls below may scroll or lay out again; a nested call returns
    // early and does not change m_visible during the loops.
    m_tiling = true;
    const QRectF view = QRectF(contentOffset(), frame().size())
                            .adjusted(-kTileMargin, -kTileMargin, kTileMargin, kTileMargin);
    const auto attrs = m_layout->layoutAttributesForElementsInRect(view);
    std::map<Key, const LayoutAttributes *> wanted;
    // These pointers refer into attrs, which has to outlive the map.
    for (const LayoutAttributes &a : attrs)
        wanted[{int(a.kind), a.indexPath}] = &a;
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!wanted.count(it->first)) {
            auto *v = it->second;
            // Copied because erasing the entry destroys its key. The entry goes first, so the
            // delegate no longer finds the cell as visible.
            const Key k = it->first;
            it = m_visible.erase(it);
            recycle(v, k);
        } else {
            ++it;
        }
    }
    for (const auto &[key, a] : wanted) {
        auto it = m_visible.find(key);
        CollectionReusableView *v = it != m_visible.end() ? it->second : makeView(*a);
        if (!v) continue;
        if (v->frame() != a->frame) v->setFrame(a->frame);
        // Headers and footers of the flow layout have a zIndex of 1 and so stay above cells made
        // after them.
        if (a->zIndex > 0) bringSubviewToFront(v);
    }
    m_tiling = false;
}

CollectionReusableView *CollectionView::makeView(const LayoutAttributes &a)
{
    CollectionReusableView *v = nullptr;
    if (a.kind == LayoutAttributes::Cell) {
        v = m_dataSource->collectionViewCellForItemAtIndexPath(this, a.indexPath);
        if (!v) // a data source that answered nothing gets an empty cell, not a crash
            v = new CollectionViewCell;
    } else {
        v = m_dataSource->collectionViewViewForSupplementaryElementOfKindAtIndexPath(
            this, kindName(a.kind), a.indexPath);
        if (!v) return nullptr;
    }
    // Pooled views stay hidden children of this view, so just new ones need adding.
    if (v->parentWidget() != this) addSubview(v);
    if (a.kind == LayoutAttributes::Cell && allowsSelection) v->setCursor(Qt::PointingHandCursor);
    v->setFrame(a.frame);
    v->setHidden(false);
    // Registered before the delegate is told, so that cellForItemAtIndexPath() already finds the
    // cell from inside that call.
    m_visible[{int(a.kind), a.indexPath}] = v;
    if (auto *cell = dynamic_cast<CollectionViewCell *>(v)) {
        cell->setSelected(std::find(m_selected.begin(), m_selected.end(), a.indexPath) !=
                          m_selected.end());
        if (m_delegate)
            m_delegate->collectionViewWillDisplayCellForItemAtIndexPath(this, cell, a.indexPath);
    }
    return v;
}

// Reports the end of display, hides the view and hands it to the pool. It does not touch
// m_visible; the caller has to take the entry out.
void CollectionView::recycle(CollectionReusableView *v, const Key &key)
{
    if (auto *cell = dynamic_cast<CollectionViewCell *>(v); cell && m_delegate)
        m_delegate->collectionViewDidEndDisplayingCellForItemAtIndexPath(this, cell, key.second);
    v->setHidden(true);
    poolPush(v);
}

void CollectionView::poolPush(CollectionReusableView *v)
{
    // A cell the data source created itself has no key yet. It gets the one a later dequeue with
    // its identifier will look for.
    if (v->m_poolKey.isEmpty())
        v->m_poolKey =
            poolKey(dynamic_cast<CollectionViewCell *>(v) ? QStringLiteral("cell") : QString(),
                    v->reuseIdentifier());
    auto &pool = m_pool[v->m_poolKey];
    // Without an identifier no one can ask for the view again. deleteLater() waits for the event
    // loop, so code still running in the view can finish.
    if (v->reuseIdentifier().isEmpty() || pool.size() >= kPoolLimit) {
        v->deleteLater();
        return;
    }
    pool.push_back(v);
}

void CollectionView::recycleAll()
{
    // Moved out first, so delegate calls made while recycling see no visible views and cannot
    // disturb the loop.
    auto visible = std::move(m_visible);
    m_visible.clear();
    for (auto &[k, v] : visible)
        recycle(v, k);
}

// Returns null for an item without a live view, which is normal for anything scrolled away. The
// cast relies on entries of kind Cell being CollectionViewCells.
CollectionViewCell *CollectionView::cellForItemAtIndexPath(const IndexPath &p) const
{
    auto it = m_visible.find({int(LayoutAttributes::Cell), p});
    return it != m_visible.end() ? static_cast<CollectionViewCell *>(it->second) : nullptr;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell *cell) const
{
    for (const auto &[k, v] : m_visible) {
        if (v == cell) return k.second;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const QPointF &pt) const
{
    for (const LayoutAttributes &a :
         m_layout->layoutAttributesForElementsInRect(QRectF(pt, QSizeF(1, 1)))) {
        if (a.kind == LayoutAttributes::Cell && a.frame.contains(pt)) return a.indexPath;
    }
    return std::nullopt;
}

std::vector<CollectionViewCell *> CollectionView::visibleCells() const
{
    std::vector<CollectionViewCell *> out;
    const QRectF view(contentOffset(), frame().size());
    for (const auto &[k, v] : m_visible) {
        // Leaves out cells that exist just because of the tile margin.
        if (k.first == LayoutAttributes::Cell && v->frame().intersects(view))
            out.push_back(static_cast<CollectionViewCell *>(v));
    }
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> out;
    const QRectF view(contentOffset(), frame().size());
    for (const auto &[k, v] : m_visible) {
        if (k.first == LayoutAttributes::Cell && v->frame().intersects(view))
            out.push_back(k.second);
    }
    return out;
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath &p, ScrollPosition position,
                                             bool animated)
{
    // Brings the frames up to date first, since data may have changed since the last pass.
    relayout();
    const auto a = m_layout->layoutAttributesForItemAtIndexPath(p);
    if (!a) return;
    // Scrolls sideways when the content overflows in width alone, with half a point of tolerance;
    // in any other case it scrolls vertically.
    const bool horizontal = contentSize().width() > frame().width() + 0.5 &&
                            contentSize().height() <= frame().height() + 0.5;
    const QRectF r = a->frame;
    const QSizeF size = frame().size();
    QPointF o = contentOffset();
    auto place = [&](double start, double len, double view, double current) {
        switch (position) {
        case ScrollPosition::Top:
            return start;
        case ScrollPosition::Middle:
            return start + len / 2 - view / 2;
        case ScrollPosition::Bottom:
            return start + len - view;
        case ScrollPosition::None:
            break;
        }
        // None moves as little as possible: with offset 100 and a view of 400, an item from 480 to
        // 530 gives 130, and one already in full view leaves the offset alone. Middle, for an item
        // of 100 at 500, gives 500 + 50 - 200 = 350.
        if (start < current) return start;
        if (start + len > current + view) return start + len - view;
        return current;
    };
    if (horizontal)
        o.setX(place(r.left(), r.width(), size.width(), o.x()));
    else
        o.setY(place(r.top(), r.height(), size.height(), o.y()));
    // Items near either end cannot reach the asked position, so the offset stops at the limits.
    const QPointF lo = minimumContentOffset(), hi = maximumContentOffset();
    setContentOffset(QPointF(std::clamp(o.x(), lo.x(), hi.x()), std::clamp(o.y(), lo.y(), hi.y())),
                     animated);
}

// ---- Selection

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    // m_selected keeps the order of selection; callers get a sorted copy.
    auto out = m_selected;
    std::sort(out.begin(), out.end());
    return out;
}

// Selects from code without telling the delegate; onTap() does the telling. The path is stored
// even when its cell is not live, and the cell is marked once it is made.
void CollectionView::selectItemAtIndexPath(const IndexPath &p, bool animated,
                                           ScrollPosition position)
{
    if (!allowsMultipleSelection) {
        // Loops over a copy because deselecting erases from m_selected.
        for (const IndexPath &s : std::vector(m_selected))
            deselectItemAtIndexPath(s, false);
    }
    if (std::find(m_selected.begin(), m_selected.end(), p) == m_selected.end())
        m_selected.push_back(p);
    if (CollectionViewCell *cell = cellForItemAtIndexPath(p)) cell->setSelected(true);
    if (position != ScrollPosition::None) scrollToItemAtIndexPath(p, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath &p, bool)
{
    std::erase(m_selected, p);
    if (CollectionViewCell *cell = cellForItemAtIndexPath(p)) cell->setSelected(false);
}

void CollectionView::onTap()
{
    // A touch that stopped a moving scroll does not count as a selection.
    if (touchStoppedMotion() || !allowsSelection) return;
    const auto p = indexPathForItemAtPoint(m_tap->locationInView(this));
    // The delegate can refuse the tap here, before any selection changes.
    if (!p || (m_delegate && !m_delegate->collectionViewShouldSelectItemAtIndexPath(this, *p)))
        return;
    const bool selected = std::find(m_selected.begin(), m_selected.end(), *p) != m_selected.end();
    if (allowsMultipleSelection && selected) {
        deselectItemAtIndexPath(*p, false);
        if (m_delegate) m_delegate->collectionViewDidDeselectItemAtIndexPath(this, *p);
        return;
    }
    if (!allowsMultipleSelection) {
        for (const IndexPath &s : std::vector(m_selected)) {
            // A second tap on the one selected item reports no deselection, but the delegate still
            // gets the select call below.
            if (s == *p) continue;
            deselectItemAtIndexPath(s, false);
            if (m_delegate) m_delegate->collectionViewDidDeselectItemAtIndexPath(this, s);
        }
    }
    selectItemAtIndexPath(*p, false, ScrollPosition::None);
    if (m_delegate) m_delegate->collectionViewDidSelectItemAtIndexPath(this, *p);
}

// ---- Updates

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath> &paths)
{
    // Like the five methods after it, this fills one list of an update and lets applyUpdate()
    // decide whether to run it now or add it to an open batch.
    ListUpdate u;
    u.reloadedRows = paths;
    applyUpdate(u);
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath> &paths)
{
    ListUpdate u;
    u.insertedRows = paths;
    applyUpdate(u);
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath> &paths)
{
    ListUpdate u;
    u.deletedRows = paths;
    applyUpdate(u);
}

void CollectionView::reloadSections(const std::vector<int> &sections)
{
    ListUpdate u;
    u.reloadedSections = sections;
    applyUpdate(u);
}

void CollectionView::insertSections(const std::vector<int> &sections)
{
    ListUpdate u;
    u.insertedSections = sections;
    applyUpdate(u);
}

void CollectionView::deleteSections(const std::vector<int> &sections)
{
    ListUpdate u;
    u.deletedSections = sections;
    applyUpdate(u);
}

// Collects the changes made inside the callback and applies them as one update. The data source
// must already give the new counts when the outermost call applies them. A nested call adds to the
// outer batch, so its completion runs before its changes are shown.
void CollectionView::performBatchUpdates(const std::function<void()> &updates,
                                         const std::function<void(bool)> &completion)
{
    ListUpdate batch;
    ListUpdate *outer = m_batch;
    if (!outer) m_batch = &batch;
    if (updates) updates();
    if (!outer) {
        // Cleared first, or applyUpdate() would append the batch to itself instead of running it.
        m_batch = nullptr;
        applyUpdate(batch);
    }
    if (completion) completion(true);
}

// Carries live cells over to their new index paths, lays out again and animates the difference.
// Cells that merely move keep their view, and the data source is not asked for them again.
void CollectionView::applyUpdate(const ListUpdate &update)
{
    if (m_batch) {
        auto add = [](auto &to, const auto &from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        add(m_batch->deletedSections, update.deletedSections);
        add(m_batch->insertedSections, update.insertedSections);
        add(m_batch->reloadedSections, update.reloadedSections);
        add(m_batch->deletedRows, update.deletedRows);
        add(m_batch->insertedRows, update.insertedRows);
        add(m_batch->reloadedRows, update.reloadedRows);
        return;
    }
    if (!m_loaded) {
        // With no loaded state to compare against, a full load replaces the update.
        reloadData();
        return;
    }
    ListUpdate u = update;
    u.normalize();
    std::map<CollectionReusableView *, QRectF> before;
    std::map<Key, CollectionReusableView *> kept;
    for (auto &[key, v] : m_visible) {
        // map() takes a path from before the update and gives the one after it, or nothing when
        // the item is deleted.
        const auto to = key.first == LayoutAttributes::Cell ? u.map(key.second) : std::nullopt;
        if (!to || u.isReloaded(key.second)) {
            recycle(v, key); // supplementary views are asked for again
            continue;
        }
        before[v] = v->frame();
        kept[{key.first, *to}] = v;
    }
    // Has to happen before relayout(), so that tile() finds the kept cells under their new keys
    // and does not make them twice.
    m_visible = std::move(kept);
    std::vector<IndexPath> selected;
    for (const IndexPath &p : m_selected) {
        // Deleted items drop out of the selection, and the others follow their items.
        if (auto to = u.map(p)) selected.push_back(*to);
    }
    m_selected = std::move(selected);
    // Forces the counts to be read again, as the old ones describe the data before the update.
    m_loaded = false;
    relayout();
    if (!animationsEnabled()) return;
    for (auto &[key, v] : m_visible) {
        auto it = before.find(v);
        if (it == before.end()) {
            // Views that were not carried over, including headers, footers and reloaded cells,
            // fade in.
            v->setAlpha(0);
            animate(0.3, [v = v] { v->setAlpha(1); });
        } else if (it->second != v->frame()) {
            const QRectF to = v->frame();
            // relayout() has already put the cell in its final place, so it is set back to the old
            // frame and slides from there.
            v->setFrame(it->second);
            animate(0.3, [v = v, to] { v->setFrame(to); });
        }
    }
}

} // namespace kit
