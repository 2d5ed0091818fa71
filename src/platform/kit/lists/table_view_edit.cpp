// The table's changing side: updates, selection, editing, swipe actions and the section
// index.
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/lists/list_updates.h"
#include "platform/kit/lists/table_index_bar.h"
#include "platform/kit/lists/table_view.h"

#include <QFontMetricsF>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <set>

namespace kit {

namespace {

// Has to equal kEditWidth in the cell, since onTap uses it to decide whether a tap hit the editing
// control.
constexpr double kEditControlWidth = 38;

class SwipePan final : public PanGestureRecognizer
{
public:
    SwipePan(TableView *table, Action action)
        : PanGestureRecognizer(std::move(action)), m_table(table)
    {
    }

protected:
    // A drag of (-10, 4) can begin; (6, 2) can only while some row is open, as there is nothing to
    // close otherwise; (-4, 10) is refused as mostly vertical.
    bool mayBegin(const QPointF &d) const override
    {
        return PanGestureRecognizer::mayBegin(d) && std::abs(d.x()) > std::abs(d.y()) &&
               (d.x() < 0 || m_table->swipedRow()) && !m_table->isEditing();
    }

private:
    TableView *m_table;
};

// Drags a row by its grip while editing.
class ReorderPan final : public PanGestureRecognizer
{
public:
    ReorderPan(Action action, std::function<bool(const QPointF &)> onGrip, TableView *table)
        : PanGestureRecognizer(std::move(action)), m_onGrip(std::move(onGrip)), m_table(table)
    {
    }

protected:
    void touchBegan(const Touch &t) override
    {
        PanGestureRecognizer::touchBegan(t);
        // The touch has to start on the grip; failing here at once keeps a drag elsewhere on the
        // row from moving it.
        if (!m_onGrip(t.locationInView(m_table))) setState(Failed);
    }

private:
    std::function<bool(const QPointF &)> m_onGrip;
    TableView *m_table;
};

} // namespace

void TableView::setupGestures()
{
    m_tap = new TapGestureRecognizer([this](GestureRecognizer *g) {
        if (g->state() == GestureRecognizer::Ended) onTap();
    });
    addGestureRecognizer(m_tap);
    m_swipePan = new SwipePan(this, [this](GestureRecognizer *) { onSwipe(); });
    addGestureRecognizer(m_swipePan);
    m_reorderPan = new ReorderPan([this](GestureRecognizer *) { onReorder(); },
                                  [this](const QPointF &p) { return onReorderGrip(p); }, this);
    addGestureRecognizer(m_reorderPan);
}

bool TableView::onReorderGrip(const QPointF &p) const
{
    // The trailing 44 is the strip the cell keeps free for the grip in layoutSubviews; the two
    // have to change together.
    if (!m_editing || !m_dataSource || p.x() < contentWidth() - 44) return false;
    const auto path = indexPathForRowAtPoint(p);
    return path &&
           m_dataSource->tableViewCanMoveRowAtIndexPath(const_cast<TableView *>(this), *path);
}

bool TableView::touchKeepsContentStill(const QPointF &p) const
{
    // Shares the test with ReorderPan, so both agree on which touches belong to the grip.
    return onReorderGrip(p);
}

// Began lifts the cell, Changed moves it, and any other state ends the drag by dropping the row or
// putting it back. m_moving holds the lifted row while a drag is under way.
void TableView::onReorder()
{
    const auto state = m_reorderPan->state();
    if (state == GestureRecognizer::Began) {
        // The pan has already travelled when it begins, so its translation is taken off to find
        // the row first touched: a finger now at y 110 after 10 of travel started at 100.
        const QPointF start =
            m_reorderPan->locationInView(this) - m_reorderPan->translationInView();
        m_moving = indexPathForRowAtPoint(start);
        if (TableViewCell *cell = m_moving ? cellForRowAtIndexPath(*m_moving) : nullptr) {
            m_movingFrom = cell->frame();
            bringSubviewToFront(cell);
        } else {
            m_moving.reset();
        }
        return;
    }
    if (!m_moving) return;
    TableViewCell *cell = cellForRowAtIndexPath(*m_moving);
    if (!cell) {
        m_moving.reset();
        return;
    }
    const QRectF lifted = m_movingFrom.translated(0, m_reorderPan->translationInView().y());
    if (state == GestureRecognizer::Changed) {
        cell->setFrame(lifted);
        return;
    }
    const IndexPath from = *m_moving;
    m_moving.reset();
    // The row lands where its centre is (the first or last row past either end).
    auto to =
        state == GestureRecognizer::Ended ? indexPathForRowAtPoint(lifted.center()) : std::nullopt;
    if (!to && state == GestureRecognizer::Ended && !m_sections.empty()) {
        const bool above = lifted.center().y() < rectForRowAtIndexPath(from).center().y();
        const int last = int(m_sections.size()) - 1;
        to = above ? IndexPath{0, 0}
                   : IndexPath{last, std::max(0, m_sections[size_t(last)].rows - 1)};
    }
    // A cancelled drag has no target and ends here too, with the cell back in its old frame.
    if (!to || *to == from || !m_dataSource->tableViewCanMoveRowAtIndexPath(this, *to)) {
        cell->setFrame(m_movingFrom);
        return;
    }
    // The data source moves its row first, because the remap behind the next call rebuilds the
    // sections. The cell still has its dragged frame, so the animated remap slides it from where
    // it was let go.
    m_dataSource->tableViewMoveRowAtIndexPathToIndexPath(this, from, *to);
    moveRowAtIndexPath(from, *to);
}

// ---- Updates

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath> &paths, RowAnimation a)
{
    applyChanges({{Change::ReloadRows, paths, {}, a}});
}

void TableView::reloadSections(const std::vector<int> &sections, RowAnimation a)
{
    applyChanges({{Change::ReloadSections, {}, sections, a}});
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath> &paths, RowAnimation a)
{
    applyChanges({{Change::InsertRows, paths, {}, a}});
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath> &paths, RowAnimation a)
{
    applyChanges({{Change::DeleteRows, paths, {}, a}});
}

void TableView::insertSections(const std::vector<int> &sections, RowAnimation a)
{
    applyChanges({{Change::InsertSections, {}, sections, a}});
}

void TableView::deleteSections(const std::vector<int> &sections, RowAnimation a)
{
    applyChanges({{Change::DeleteSections, {}, sections, a}});
}

// Calls nest; changes are held in m_pending until the outermost endUpdates.
void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // An end without a begin is ignored, and an inner end only lowers the depth: from 2 to 1
    // returns, from 1 to 0 goes on.
    if (m_updateDepth == 0 || --m_updateDepth > 0) return;
    auto pending = std::move(m_pending);
    m_pending.clear();
    applyChanges(std::move(pending));
}

void TableView::performBatchUpdates(const std::function<void()> &updates,
                                    const std::function<void(bool)> &completion)
{
    beginUpdates();
    if (updates) updates();
    endUpdates();
    if (completion) completion(true);
}

// The target is the index after the row has been taken out. Moving row 0 to 2 in A B C D first
// closes the gap, so B, C and D become 0, 1 and 2, then opens one at 2, which puts D back at 3: B
// C A D.
void TableView::moveRowAtIndexPath(const IndexPath &from, const IndexPath &to)
{
    if (!m_loaded) return;
    remap(
        [from, to](const IndexPath &p) -> std::optional<IndexPath> {
            if (p == from) return to;
            IndexPath r = p;
            if (r.section == from.section && r.row > from.row) --r.row;
            if (r.section == to.section && r.row >= to.row) ++r.row;
            return r;
        },
        {}, RowAnimation::Automatic);
}

// Deletes and reloads name rows as they were before the change, inserts as they are after
// it (the platform's rule for batches).
void TableView::applyChanges(std::vector<Change> changes)
{
    if (m_updateDepth > 0) {
        for (Change &c : changes)
            m_pending.push_back(std::move(c));
        return;
    }
    if (!m_loaded) {
        reloadData();
        return;
    }
    ListUpdate update;
    RowAnimation animation = RowAnimation::None;
    for (const Change &c : changes) {
        // One animation serves the whole batch: the last one that is not None.
        if (c.animation != RowAnimation::None) animation = c.animation;
        auto add = [](auto &to, const auto &from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        switch (c.kind) {
        case Change::InsertRows:
            add(update.insertedRows, c.paths);
            break;
        case Change::DeleteRows:
            add(update.deletedRows, c.paths);
            break;
        case Change::ReloadRows:
            add(update.reloadedRows, c.paths);
            break;
        case Change::InsertSections:
            add(update.insertedSections, c.sections);
            break;
        case Change::DeleteSections:
            add(update.deletedSections, c.sections);
            break;
        case Change::ReloadSections:
            add(update.reloadedSections, c.sections);
            break;
        }
    }
    // appendSections reads the first and last inserted section as lowest and highest, and so needs
    // the list in order by then.
    update.normalize();
    if (appendSections(update, animation)) return;
    std::vector<IndexPath> reloaded = update.reloadedRows;
    // Adds the visible rows that the update counts as reloaded to those named one by one.
    // Duplicates do no harm, as the list is only searched, but it has to be sorted for the binary
    // searches behind remap.
    for (const auto &[p, cell] : m_visible) {
        if (update.isReloaded(p)) reloaded.push_back(p);
    }
    std::sort(reloaded.begin(), reloaded.end());
    remap([&update](const IndexPath &p) { return update.map(p); }, reloaded, animation);
}

// Returns false, having changed nothing, unless the update does no more than add sections at the
// end; the caller then takes the full remap.
bool TableView::appendSections(const ListUpdate &update, RowAnimation animation)
{
    // A list that grows at its end (results coming in) would otherwise ask for and measure
    // every section again each time; the sections before keep their rows, bars and cells.
    const std::vector<int> &added = update.insertedSections;
    const int before = int(m_sections.size());
    // With 3 sections, adding 3 and 4 passes: the first equals the old count, the last equals 3 +
    // 2 - 1, and the data source has to report 5. A gap or a differing count falls back to remap.
    if (added.empty() || !update.deletedSections.empty() || !update.reloadedSections.empty() ||
        !update.insertedRows.empty() || !update.deletedRows.empty() ||
        !update.reloadedRows.empty() || !m_dataSource || added.front() != before ||
        added.back() != before + int(added.size()) - 1 ||
        m_dataSource->numberOfSectionsInTableView(this) != added.back() + 1)
        return false;
    hideSwipeActions();
    m_sections.resize(size_t(added.back() + 1));
    for (int section : added)
        buildSection(section);
    updateIndexBar();
    positionSections();
    tile();
    if (animation == RowAnimation::None || !animationsEnabled()) return true;
    for (auto &[p, cell] : m_visible) {
        if (p.section < before) continue;
        cell->setAlpha(0);
        animate(0.3, [cell = cell] { cell->setAlpha(1); });
    }
    return true;
}

// Carries cells, selection and measured heights from old index paths to new ones. The map returns
// nothing for a row that is gone; reloaded holds old paths and has to be sorted.
void TableView::remap(const PathMap &map, const std::vector<IndexPath> &reloaded,
                      RowAnimation animation)
{
    hideSwipeActions();
    std::map<TableViewCell *, QRectF> before;
    std::map<IndexPath, TableViewCell *> kept;
    for (auto &[p, cell] : m_visible) {
        const auto to = map(p);
        if (!to || std::binary_search(reloaded.begin(), reloaded.end(), p)) {
            recycle(cell, p);
            continue;
        }
        before[cell] = cell->frame();
        kept[*to] = cell;
    }
    m_visible = std::move(kept);
    std::vector<IndexPath> selected;
    // Reloaded rows stay selected; only rows without a new path drop out.
    for (const IndexPath &p : m_selected) {
        if (auto to = map(p)) selected.push_back(*to);
    }
    m_selected = std::move(selected);
    // Measured heights follow their rows; reloaded rows measure again. The section views
    // stay in m_sections for the rebuild to use again or drop.
    const std::vector<Section> old = m_sections;
    rebuildSectionsKeeping(old, map, reloaded);
    updateIndexBar();
    positionSections();
    tile();
    if (animation == RowAnimation::None || !animationsEnabled()) return;
    for (auto &[p, cell] : m_visible) {
        auto it = before.find(cell);
        // Only kept cells are in before, so a recycled cell that is handed out again counts as new
        // and fades in.
        if (it == before.end()) {
            cell->setAlpha(0);
            animate(0.3, [cell = cell] { cell->setAlpha(1); });
        } else if (it->second != cell->frame()) {
            // The cell already has its final frame here, so it is put back to the old one and
            // slides from there.
            const QRectF to = cell->frame();
            cell->setFrame(it->second);
            animate(0.3, [cell = cell, to] { cell->setFrame(to); });
        }
    }
}

// A height below 0 means not measured yet. Known heights are copied to the new place of their row,
// so that a change does not measure the whole list again.
void TableView::rebuildSectionsKeeping(const std::vector<Section> &old, const PathMap &map,
                                       const std::vector<IndexPath> &reloaded)
{
    rebuildSections();
    for (size_t si = 0; si < old.size(); ++si) {
        const Section &s = old[si];
        for (int r = 0; r < s.rows; ++r) {
            const double h = s.heights[size_t(r)];
            const IndexPath from{int(si), r};
            if (h < 0 || std::binary_search(reloaded.begin(), reloaded.end(), from)) continue;
            const auto to = map(from);
            // The map may point past what the data source now reports, so section and row are both
            // checked before the height is written.
            if (!to || to->section >= int(m_sections.size())) continue;
            Section &n = m_sections[size_t(to->section)];
            if (to->row < n.rows && n.heights[size_t(to->row)] < 0) n.heights[size_t(to->row)] = h;
        }
    }
    // Sections are recomputed after all heights are in, because a row may have moved to another
    // section.
    for (Section &s : m_sections)
        recomputeSection(s);
}

// ---- Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty()) return std::nullopt;
    return *std::min_element(m_selected.begin(), m_selected.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const
{
    std::vector<IndexPath> out = m_selected;
    std::sort(out.begin(), out.end());
    return out;
}

// Selects from code: unlike selectByUser, it does not ask or tell the delegate itself and checks
// no permission flags. A path without a cell is still recorded.
void TableView::selectRowAtIndexPath(const IndexPath &p, bool animated, ScrollPosition position)
{
    const bool multi = m_editing ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection;
    if (!multi) {
        // Loops over a copy, as deselecting erases from m_selected.
        for (const IndexPath &s : std::vector(m_selected))
            deselectRowAtIndexPath(s, false);
    }
    if (std::find(m_selected.begin(), m_selected.end(), p) == m_selected.end())
        m_selected.push_back(p);
    if (TableViewCell *cell = cellForRowAtIndexPath(p)) cell->setSelected(true, animated);
    if (position != ScrollPosition::None || animated) scrollToRowAtIndexPath(p, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath &p, bool animated)
{
    std::erase(m_selected, p);
    if (TableViewCell *cell = cellForRowAtIndexPath(p)) cell->setSelected(false, animated);
}

void TableView::onTap()
{
    if (touchStoppedMotion()) return;
    if (m_swiped) {
        hideSwipeActions();
        return;
    }
    const QPointF at = m_tap->locationInView(this);
    const auto path = indexPathForRowAtPoint(at);
    if (!path) return;
    // The tap counts for the minus only where the cell paints it: in the leading 38, without
    // multiple selection, on a row that may be edited.
    if (m_editing && !allowsMultipleSelectionDuringEditing && at.x() < kEditControlWidth &&
        m_dataSource->tableViewCanEditRowAtIndexPath(this, *path)) {
        showSwipeActionsForRow(*path); // the red minus opens the delete button
        return;
    }
    selectByUser(*path);
}

// In multiple selection a tap toggles the row. In single selection a tap on the selected row
// leaves it selected and still reports it to the delegate.
void TableView::selectByUser(const IndexPath &p)
{
    const bool allowed =
        m_editing ? (allowsSelectionDuringEditing || allowsMultipleSelectionDuringEditing)
                  : allowsSelection;
    if (!allowed || (m_delegate && !m_delegate->tableViewShouldHighlightRowAtIndexPath(this, p)))
        return;
    const bool multi = m_editing ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection;
    const bool selected = std::find(m_selected.begin(), m_selected.end(), p) != m_selected.end();
    if (multi && selected) {
        deselectRowAtIndexPath(p, false);
        if (m_delegate) m_delegate->tableViewDidDeselectRowAtIndexPath(this, p);
        return;
    }
    if (!multi) {
        for (const IndexPath &s : std::vector(m_selected)) {
            if (s == p) continue;
            deselectRowAtIndexPath(s, false);
            if (m_delegate) m_delegate->tableViewDidDeselectRowAtIndexPath(this, s);
        }
    }
    if (!selected) {
        m_selected.push_back(p);
        if (TableViewCell *cell = cellForRowAtIndexPath(p)) cell->setSelected(true);
    }
    if (m_delegate) m_delegate->tableViewDidSelectRowAtIndexPath(this, p);
}

// ---- Editing and swipe actions

void TableView::setEditing(bool editing, bool)
{
    if (m_editing == editing) return;
    hideSwipeActions();
    m_editing = editing;
    for (const IndexPath &s : std::vector(m_selected))
        deselectRowAtIndexPath(s, false);
    for (auto &[p, cell] : m_visible) {
        // A row the data source keeps from editing shows no delete or selection control.
        const bool editable = editing && m_dataSource->tableViewCanEditRowAtIndexPath(this, p);
        cell->setEditing(editable, editing && m_dataSource->tableViewCanMoveRowAtIndexPath(this, p),
                         allowsMultipleSelectionDuringEditing);
    }
}

// An empty result means the row has no buttons and does not open. Actions from the delegate win;
// the standard delete is added only when there are none and the style is Delete, or there is no
// delegate.
std::vector<TableViewRowAction> TableView::actionsFor(const IndexPath &p)
{
    if (!m_dataSource || !m_dataSource->tableViewCanEditRowAtIndexPath(this, p)) return {};
    std::vector<TableViewRowAction> actions;
    if (m_delegate) actions = m_delegate->tableViewEditActionsForRowAtIndexPath(this, p);
    if (actions.empty() && (!m_delegate || m_delegate->tableViewEditingStyleForRowAtIndexPath(
                                               this, p) == EditingStyle::Delete)) {
        actions.push_back(TableViewRowAction::deletion([this](const IndexPath &at) {
            m_dataSource->tableViewCommitEditingStyleForRowAtIndexPath(this, EditingStyle::Delete,
                                                                       at);
        }));
    }
    return actions;
}

// Returns how far the row opens, or 0 when it has no actions, in which case the cell is left
// alone.
double TableView::buildActionButtons(TableViewCell *cell, const IndexPath &p)
{
    const auto actions = actionsFor(p);
    if (actions.empty()) return 0;
    delete cell->m_actions;
    cell->m_actions = new View;
    cell->insertSubview(cell->m_actions, 0);
    double width = 0;
    // The first action sits at the trailing edge.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        auto *b = new Button(Button::Custom);
        b->setTitle(it->title);
        b->setTitleColor(Qt::white);
        b->setTitleFont(systemFont(15));
        b->setBackgroundColor(it->backgroundColor.isValid() ? it->backgroundColor
                              : it->style == TableViewRowAction::Destructive
                                  ? QColor(255, 59, 48)
                                  : QColor(199, 199, 204));
        const auto handler = it->handler;
        const IndexPath at = p;
        b->addTarget(TouchUpInside, [this, handler, at](Control *) {
            // Closes before the handler runs, since the handler may remove the row and make its
            // path stale. The button is still in its own handler here, which is why setSwipeOffset
            // does not delete it at once.
            hideSwipeActions();
            if (handler) handler(at);
        });
        // Added last action first, as layoutSubviews places them from left to right.
        cell->m_actions->addSubview(b);
        // Titles 40 and 60 wide ask for 74 and 90, so the row opens by 164, which layoutSubviews
        // then splits evenly into 82 each.
        width += std::max(74.0, b->sizeThatFits().width() + 30);
    }
    // Many actions share the row's width rather than run off its leading edge.
    return std::min(width, cell->frame().width());
}

void TableView::showSwipeActionsForRow(const IndexPath &p)
{
    hideSwipeActions();
    TableViewCell *cell = cellForRowAtIndexPath(p);
    if (!cell) return;
    m_swipeWidth = buildActionButtons(cell, p);
    if (m_swipeWidth <= 0) return;
    m_swiped = p;
    cell->setSwipeOffset(m_swipeWidth);
}

void TableView::hideSwipeActions()
{
    if (!m_swiped) return;
    if (TableViewCell *cell = cellForRowAtIndexPath(*m_swiped)) cell->setSwipeOffset(0);
    m_swiped.reset();
}

// Began picks the row and builds its buttons, Changed follows the finger, and any other state
// settles it open or closed. m_swipeRow is the row being dragged, m_swiped the one left open.
void TableView::onSwipe()
{
    const auto state = m_swipePan->state();
    if (state == GestureRecognizer::Began) {
        const auto p = indexPathForRowAtPoint(m_swipePan->locationInView(this) +
                                              QPointF(m_swipePan->translationInView().x(), 0) * -1);
        if (m_swiped && p != m_swiped) hideSwipeActions();
        m_swipeRow = p;
        TableViewCell *cell = p ? cellForRowAtIndexPath(*p) : nullptr;
        if (!cell) {
            m_swipeRow.reset();
            return;
        }
        if (m_swiped != p) {
            m_swipeWidth = buildActionButtons(cell, *p);
            if (m_swipeWidth <= 0) {
                m_swipeRow.reset();
                return;
            }
        }
        // A row that is already open starts at its present offset, so the drag goes on from there
        // without a jump.
        m_swipeStart = cell->swipeOffset();
        return;
    }
    if (!m_swipeRow) return;
    TableViewCell *cell = cellForRowAtIndexPath(*m_swipeRow);
    if (!cell) return;
    // Leftward travel is negative and opens the row. At width 100 from closed, -150 gives 130, the
    // limit of 30 percent past the buttons, and 20 gives 0.
    const double offset =
        std::clamp(m_swipeStart - m_swipePan->translationInView().x(), 0.0, m_swipeWidth * 1.3);
    if (state == GestureRecognizer::Changed) {
        cell->setSwipeOffset(offset);
        return;
    }
    // With width 148 the row stays open beyond 74; a cancelled drag closes it whatever the offset.
    const bool open = state == GestureRecognizer::Ended && offset > m_swipeWidth / 2;
    cell->setSwipeOffset(open ? m_swipeWidth : 0);
    m_swiped = open ? m_swipeRow : std::nullopt;
    m_swipeRow.reset();
}

// ---- Section index

void TableView::updateIndexBar()
{
    const QStringList titles =
        m_dataSource ? m_dataSource->sectionIndexTitlesForTableView(this) : QStringList();
    if (titles.isEmpty()) {
        if (m_indexBar) m_indexBar->setHidden(true);
        return;
    }
    if (!m_indexBar) {
        m_indexBar = new TableIndexBar(this);
        addSubview(m_indexBar);
    }
    m_indexBar->setTitles(titles);
    m_indexBar->setHidden(false);
}

void TableView::scrollToSectionIndex(int index)
{
    if (!m_indexBar || !m_dataSource || m_sections.empty()) return;
    const QStringList titles = m_indexBar->titles();
    if (index < 0 || index >= titles.size()) return;
    // Titles need not match sections one to one, so the data source translates, and its answer is
    // clamped to an existing section.
    const int section = std::clamp(
        m_dataSource->tableViewSectionForSectionIndexTitleAtIndex(this, titles[index], index), 0,
        int(m_sections.size()) - 1);
    // Puts the section just below the top inset: top 500 with inset 64 gives 436. The clamp stops
    // late sections at the end of the content.
    const double y = m_sections[size_t(section)].top - adjustedContentInset().top;
    setContentOffset(QPointF(contentOffset().x(), std::clamp(y, minimumContentOffset().y(),
                                                             maximumContentOffset().y())));
}

TableIndexBar::TableIndexBar(TableView *table) : m_table(table) {}

void TableIndexBar::setTitles(const QStringList &titles)
{
    m_titles = titles;
    update();
}

// Centres the lines; when they are taller than the bar they start at 0. With height 400 and 20
// lines of 14 this is (400 - 280) / 2 = 60.
double TableIndexBar::firstLine() const
{
    return std::max(0.0, (frame().height() - lineHeight() * m_titles.size()) / 2);
}

// Points above or below the titles pick the first or last one. No titles gives -1, which
// scrollToSectionIndex ignores.
int TableIndexBar::indexAt(double y) const
{
    if (m_titles.isEmpty()) return -1;
    return std::clamp(int((y - firstLine()) / lineHeight()), 0, int(m_titles.size()) - 1);
}

void TableIndexBar::draw(QPainter &p, const QRectF &rect)
{
    const QFont font = systemFont(11, true);
    p.setPen(m_table->sectionIndexColor);
    double y = firstLine();
    for (const QString &t : m_titles) {
        // A title wider than the bar is drawn smaller rather than cut.
        QFont fitted = font;
        // A 36 wide title in a bar of 20 gets 18 / 36 of the size, so 11 pixels become 5. The
        // minimum of 1 keeps the size valid for QFont.
        if (const double width = QFontMetricsF(font).horizontalAdvance(t); width > rect.width() - 2)
            fitted.setPixelSize(std::max(1, int(font.pixelSize() * (rect.width() - 2) / width)));
        p.setFont(fitted);
        p.drawText(QRectF(0, y, rect.width(), lineHeight()), Qt::AlignCenter, t);
        y += lineHeight();
    }
}

void TableIndexBar::mousePressEvent(QMouseEvent *e)
{
    m_last = indexAt(e->position().y());
    m_table->scrollToSectionIndex(m_last);
}

void TableIndexBar::mouseMoveEvent(QMouseEvent *e)
{
    const int i = indexAt(e->position().y());
    // Scrolls only when the pointer reaches another title, not on each mouse move.
    if (i != m_last) {
        m_last = i;
        m_table->scrollToSectionIndex(i);
    }
}

} // namespace kit
