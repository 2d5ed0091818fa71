/*
 * Lays out sections of rows inside a scroll view and keeps cells just for the rows in or near the
 * visible area. A load asks the data source and delegate for counts, titles and heights and turns
 * them into per-section offsets; positionSections then stacks the sections and sets the content
 * size. From the scroll offset, tile works out which rows need cells, and placeHeaders does the
 * same for title bars. A scroll repeats only the tiling, while a layout pass also stacks the
 * sections again. m_loaded ties the steps together: while it is false, relayout and tile return
 * early and the next layoutSubviews does the load.
 */
#include "platform/kit/lists/table_view.h"

#include "platform/kit/lists/table_index_bar.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// tile widens the visible range by this at both ends: at offset 100 in a table 600 high, rows
// between 78 and 722 have cells.
constexpr double kTileMargin = 22; // points laid out beyond the visible edges
constexpr size_t kPoolLimit = 24;  // spare cells kept per identifier
const QColor kGroupedBackground(242, 242, 247);
const QColor kPlainHeader(247, 247, 247);
const QColor kHeaderText(109, 109, 114);

// A section title as the platform shows it: a bar in plain tables, small grey capitals
// above (or small grey text below) a grouped section.
class TitleView final : public View
{
public:
    static constexpr double kPlainHeight = 28;

    TitleView(const QString &title, TableStyle style, bool footer)
    {
        m_label = new Label(this);
        // Must be set before setTitle runs below, which reads it to choose capitals and line
        // count.
        m_plain = style == TableStyle::Plain;
        if (m_plain) {
            setBackgroundColor(kPlainHeader);
            m_label->setFont(systemFont(15, true));
            m_label->setTextColor(QColor(60, 60, 67));
        } else {
            m_label->setFont(systemFont(13));
            m_label->setTextColor(kHeaderText);
        }
        setTitle(title, footer);
    }
    void setTitle(const QString &title, bool footer)
    {
        if (title == m_title && footer == m_footer) return;
        m_title = title;
        m_footer = footer;
        m_label->setText(!m_plain && !footer ? title.toUpper() : title);
        if (!m_plain) m_label->setNumberOfLines(footer ? 0 : 1);
        setNeedsLayout();
    }
    // The width less 32 matches the 16 point insets in layoutSubviews, and the height of 1e6
    // leaves the text practically unbounded. Text 20 high gives a footer of 34 and a grouped
    // header of 42; text 13 high gives a header of 38, the minimum.
    double heightForWidth(double width) const
    {
        if (m_plain) return kPlainHeight;
        const double h = m_label->sizeThatFits(QSizeF(width - 32, 1e6)).height();
        return m_footer ? h + 14 : std::max(38.0, h + 22);
    }
    const QString &title() const { return m_title; }
    bool isFooter() const { return m_footer; }

protected:
    // These insets belong with heightForWidth and have to change together with it. A grouped
    // header's text hangs from the bottom edge: in a bar 38 high it runs from 14 to 32, so extra
    // height goes above it.
    void layoutSubviews() override
    {
        const QSizeF s = frame().size();
        if (m_plain)
            m_label->setFrame(QRectF(16, 0, s.width() - 32, s.height()));
        else if (m_footer)
            m_label->setFrame(QRectF(16, 7, s.width() - 32, s.height() - 7));
        else
            m_label->setFrame(QRectF(16, s.height() - 24, s.width() - 32, 18));
    }

private:
    QString m_title;
    Label *m_label;
    bool m_plain = true;
    bool m_footer = false;
};

} // namespace

TableView::TableView(const QRectF &frame, TableStyle style, View *parent)
    : ScrollView(frame, parent), m_style(style)
{
    setBackgroundColor(style == TableStyle::Grouped ? kGroupedBackground : QColor(Qt::white));
    setAlwaysBounceVertical(true);
    setupGestures();
}

TableView::~TableView()
{
    // Runs before the base class is torn down, so the scroll view no longer holds the delegate
    // during its own destruction.
    ScrollView::setDelegate(nullptr);
}

void TableView::setDataSource(TableViewDataSource *source)
{
    m_dataSource = source;
    // Marks the sections as outdated; layoutSubviews sees the flag and builds them from the new
    // source.
    m_loaded = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
    // Row, header and footer heights may come from the delegate, so the sections have to be built
    // again too.
    m_loaded = false;
    setNeedsLayout();
}

void TableView::registerCell(const QString &reuseIdentifier, CellFactory factory)
{
    // Registering an identifier again replaces its factory, but cells already in the pool stay
    // there and are handed out first.
    m_factories[reuseIdentifier] = std::move(factory);
}

// Takes the cell recycled last, then falls back to the factory, and answers null when neither
// exists. prepareForReuse is called here and not on recycling, so a pooled cell keeps its old
// state until it is wanted again. The cell is still hidden; makeCell shows it.
TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &id)
{
    auto &pool = m_pool[id];
    if (!pool.empty()) {
        TableViewCell *cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto f = m_factories.find(id);
    return f != m_factories.end() ? f->second(id) : nullptr;
}

TableViewCell *TableView::dequeueReusableCell(const QString &id, const IndexPath &)
{
    if (TableViewCell *cell = dequeueReusableCellWithIdentifier(id)) return cell;
    // The fallback cell carries the identifier, so recycle can pool it for the next request.
    return new TableViewCell(CellStyle::Default, id);
}

void TableView::setTableHeaderView(View *view)
{
    // Passing the current view again keeps it and lays out anew, which picks up a changed height.
    // Another view, or null, deletes the old one.
    if (m_tableHeader != view) delete m_tableHeader;
    m_tableHeader = view;
    if (view) addSubview(view);
    relayout();
}

void TableView::setTableFooterView(View *view)
{
    if (m_tableFooter != view) delete m_tableFooter;
    m_tableFooter = view;
    if (view) addSubview(view);
    relayout();
}

void TableView::setBackgroundView(View *view)
{
    if (m_background != view) delete m_background;
    m_background = view;
    if (view) {
        // Index 0 puts the view behind the rows. Its frame is set here since no relayout follows;
        // later scrolls and layout passes move it along with the offset.
        insertSubview(view, 0);
        view->setFrame(QRectF(contentOffset(), frame().size()));
    }
}

// ---- Layout

double TableView::contentWidth() const
{
    // A shown index bar narrows the rows but not the section headers and footers: in a table 375
    // wide the rows get 359.
    return frame().width() - (m_indexBar && !m_indexBar->hidden() ? TableIndexBar::kWidth : 0);
}

void TableView::reloadData()
{
    hideSwipeActions();
    // Cells go back while m_sections still describes the rows their paths refer to; rebuilding
    // comes after.
    recycleAll();
    m_selected.clear();
    rebuildSections();
    relayout();
}

void TableView::rebuildSections()
{
    // Title bars the table made go back to its spares: only the sections in view get one
    // (placeHeaders), as only the rows in view get cells.
    for (Section &s : m_sections) {
        for (View *v : {s.headerView, s.footerView}) {
            // The cast tells the table's own bars, which can be used again, from views the
            // delegate supplied. Those are deleted through deleteLater, so one whose own event led
            // here outlives the current call.
            if (dynamic_cast<TitleView *>(v)) {
                v->setHidden(true);
                m_spareTitles.push_back(v);
            } else if (v) {
                v->hide();
                v->deleteLater();
            }
        }
    }
    m_sections.clear();
    // Set before the data source is asked, so a layout pass during its answers does not start a
    // second rebuild. Without a data source the table counts as loaded, with no sections.
    m_loaded = true;
    if (!m_dataSource) return;
    const int count = std::max(0, m_dataSource->numberOfSectionsInTableView(this));
    m_sections.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        buildSection(i);
}

// Needs m_dataSource set and m_sections already sized to include i. Negative row counts are
// treated as zero.
void TableView::buildSection(int i)
{
    Section &s = m_sections[size_t(i)];
    const double width = frame().width();
    s.rows = std::max(0, m_dataSource->tableViewNumberOfRowsInSection(this, i));
    s.heights.assign(size_t(s.rows), -1);
    if (m_delegate || rowHeight >= 0) {
        for (int r = 0; r < s.rows; ++r) {
            const double h = m_delegate ? m_delegate->tableViewHeightForRowAtIndexPath(this, {i, r})
                                        : kAutomaticDimension;
            // A negative answer falls back to rowHeight. If that is negative as well, the entry
            // stays below zero and tile measures the row once it has a cell.
            s.heights[size_t(r)] = h >= 0 ? h : rowHeight;
        }
    }
    for (bool footer : {false, true}) {
        const QString title = footer ? m_dataSource->tableViewTitleForFooterInSection(this, i)
                                     : m_dataSource->tableViewTitleForHeaderInSection(this, i);
        View *view = !m_delegate ? nullptr
                     : footer    ? m_delegate->tableViewViewForFooterInSection(this, i)
                                 : m_delegate->tableViewViewForHeaderInSection(this, i);
        // The first height that is not negative wins: the delegate's, the table's setting, the
        // measured title, the supplied view's own height, then the style's default. In a grouped
        // table without titles, a footer of 17 and the next header of 18 leave 35 between
        // sections, the same as above the first.
        double h = !m_delegate ? kAutomaticDimension
                   : footer    ? m_delegate->tableViewHeightForFooterInSection(this, i)
                               : m_delegate->tableViewHeightForHeaderInSection(this, i);
        if (h < 0) h = footer ? sectionFooterHeight : sectionHeaderHeight;
        // The title is stored only when no view replaces it. placeHeaders relies on this: a stored
        // title means the bar is the table's own and may go to the spares.
        if (!view && !title.isEmpty()) {
            (footer ? s.footerTitle : s.headerTitle) = title;
            if (h < 0) h = titleHeight(title, footer, width);
        }
        if (h < 0) {
            if (view)
                h = view->frame().height();
            else if (m_style == TableStyle::Grouped)
                h = footer ? 17 : (i == 0 ? 35 : 18);
            else
                h = 0;
        }
        if (view) {
            addSubview(view);
            // Stays hidden until placeHeaders finds its section in view.
            view->setHidden(true);
        }
        (footer ? s.footer : s.header) = h;
        (footer ? s.footerView : s.headerView) = view;
    }
    recomputeSection(s);
}

// One hidden bar measures the grouped titles in turn, so a section far out of view needs no bar
// just to know its height. Plain bars have a fixed height and need no measuring.
double TableView::titleHeight(const QString &title, bool footer, double width)
{
    if (m_style == TableStyle::Plain) return TitleView::kPlainHeight;
    if (!m_titleMeasure) {
        m_titleMeasure = new TitleView(title, m_style, footer);
        addSubview(m_titleMeasure);
        m_titleMeasure->setHidden(true);
    }
    auto *measure = static_cast<TitleView *>(m_titleMeasure);
    measure->setTitle(title, footer);
    return measure->heightForWidth(width);
}

View *TableView::takeTitleBar(const QString &title, bool footer)
{
    // A spare that shows the same title needs no new text layout.
    auto same = std::find_if(m_spareTitles.begin(), m_spareTitles.end(), [&](View *v) {
        const auto *t = static_cast<TitleView *>(v);
        return t->title() == title && t->isFooter() == footer;
    });
    // With no matching title, the last spare is given the new one.
    if (same == m_spareTitles.end() && !m_spareTitles.empty()) same = m_spareTitles.end() - 1;
    if (same != m_spareTitles.end()) {
        // m_spareTitles must hold nothing but TitleViews for this cast. The pointer is read before
        // erase, which invalidates the iterator.
        auto *t = static_cast<TitleView *>(*same);
        m_spareTitles.erase(same);
        t->setTitle(title, footer);
        return t;
    }
    auto *t = new TitleView(title, m_style, footer);
    addSubview(t);
    return t;
}

double TableView::rowHeightAt(const Section &s, int row) const
{
    const double h = s.heights[size_t(row)];
    // A row not measured yet counts as the estimate, or as 44 if the estimate is zero or negative.
    return h >= 0 ? h : (estimatedRowHeight > 0 ? estimatedRowHeight : 44);
}

// Turns heights into running offsets, and has to run again whenever a height changes. Heights 44,
// 60, 44 give tops 0, 44, 104 and a total of 148.
void TableView::recomputeSection(Section &s)
{
    s.rowTops.resize(size_t(s.rows));
    double y = 0;
    for (int r = 0; r < s.rows; ++r) {
        s.rowTops[size_t(r)] = y;
        y += rowHeightAt(s, r);
    }
    s.rowsHeight = y;
}

// Works from the sums recomputeSection left behind. With a table header of 50, a section header of
// 28, rows totalling 132 and no footer, the next section starts at 210. The table's header and
// footer views keep their height and are stretched to the full width.
void TableView::positionSections()
{
    double y = m_tableHeader ? m_tableHeader->frame().height() : 0;
    if (m_tableHeader) m_tableHeader->setFrame(QRectF(0, 0, frame().width(), y));
    for (Section &s : m_sections) {
        s.top = y;
        y += s.header + s.rowsHeight + s.footer;
    }
    if (m_tableFooter) {
        const double h = m_tableFooter->frame().height();
        m_tableFooter->setFrame(QRectF(0, y, frame().width(), h));
        y += h;
    }
    setContentSize(QSizeF(frame().width(), y));
}

void TableView::relayout()
{
    if (!m_loaded) return;
    // Comes first because contentWidth, and with it the row frames and measured heights, depends
    // on whether the index is shown.
    updateIndexBar();
    positionSections();
    tile();
}

void TableView::layoutSubviews()
{
    if (!m_loaded) {
        rebuildSections();
        updateIndexBar();
    }
    positionSections(); // the width may have changed
    if (m_background) m_background->setFrame(QRectF(contentOffset(), frame().size()));
    tile();
    ScrollView::layoutSubviews();
}

void TableView::contentOffsetChanged()
{
    if (m_background) m_background->setFrame(QRectF(contentOffset(), frame().size()));
    // Sections are placed in content coordinates, so a scroll leaves their positions alone and
    // needs only new tiling.
    if (m_loaded) tile();
}

QRectF TableView::rectForSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size())) return {};
    const Section &s = m_sections[size_t(section)];
    return QRectF(0, s.top, frame().width(), s.header + s.rowsHeight + s.footer);
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath &p) const
{
    if (p.section < 0 || p.section >= int(m_sections.size())) return {};
    const Section &s = m_sections[size_t(p.section)];
    if (p.row < 0 || p.row >= s.rows) return {};
    return QRectF(0, s.top + s.header + s.rowTops[size_t(p.row)], contentWidth(),
                  rowHeightAt(s, p.row));
}

int TableView::numberOfRowsInSection(int section) const
{
    return section >= 0 && section < int(m_sections.size()) ? m_sections[size_t(section)].rows : 0;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF &pt) const
{
    // The last section starting at or above the point.
    auto it = std::upper_bound(m_sections.begin(), m_sections.end(), pt.y(),
                               [](double y, const Section &s) { return y < s.top; });
    if (it == m_sections.begin()) return std::nullopt;
    --it;
    const Section &s = *it;
    const double y = pt.y() - s.top - s.header;
    // Points over a section's header or footer belong to no row. Past this check y lies within the
    // rows, so the search below finds at least the first one.
    if (y < 0 || y >= s.rowsHeight) return std::nullopt;
    // Finds the first row starting below the point and steps back one: with tops 0, 44, 104, a y
    // of 50 stops at the third row and answers row 1.
    auto r = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), y);
    return IndexPath{int(it - m_sections.begin()), int(r - s.rowTops.begin()) - 1};
}

// Lays out the cells of the rows in view: reuses those that stay, recycles those that
// left and asks the data source for the new ones. Rows measured for the first time may
// change heights; then it lays out again.
void TableView::tile()
{
    // Turns away nested calls, such as one from an offset change while cells are being made, so
    // m_visible is not altered under the loops below.
    if (m_tiling || !m_loaded) return;
    m_tiling = true;
    // New heights shift the rows below and may bring others into view, hence the repeat. The limit
    // of three ends it even if heights keep changing.
    for (int pass = 0; pass < 3; ++pass) {
        const double top = contentOffset().y() - kTileMargin;
        const double bottom = contentOffset().y() + frame().height() + kTileMargin;
        std::vector<IndexPath> wanted;
        for (size_t si = 0; si < m_sections.size(); ++si) {
            const Section &s = m_sections[si];
            const double rowsTop = s.top + s.header;
            if (rowsTop + s.rowsHeight <= top || s.rows == 0) continue;
            // Sections lie in ascending order, so nothing after this one can be in view.
            if (rowsTop >= bottom) break;
            auto first = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), top - rowsTop);
            // Picks the row that crosses the top edge: tops 0, 44, 88 and a distance of 50 give
            // row 1. If the rows start below the edge the distance is negative and the result is
            // clamped to 0.
            int r = std::max(0, int(first - s.rowTops.begin()) - 1);
            for (; r < s.rows && rowsTop + s.rowTops[size_t(r)] < bottom; ++r)
                wanted.push_back({int(si), r});
        }
        for (auto it = m_visible.begin(); it != m_visible.end();) {
            // The binary search needs sorted paths, which wanted has because it is filled by
            // section and then by row. Recycling comes before new cells are made, so a cell that
            // just left can serve a row coming in.
            if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
                TableViewCell *cell = it->second;
                const IndexPath p = it->first;
                // Erased before recycle calls the delegate, so a lookup made from there no longer
                // finds the cell.
                it = m_visible.erase(it);
                recycle(cell, p);
            } else {
                ++it;
            }
        }
        bool measured = false;
        for (const IndexPath &p : wanted) {
            auto it = m_visible.find(p);
            TableViewCell *cell = it != m_visible.end() ? it->second : makeCell(p);
            Section &s = m_sections[size_t(p.section)];
            if (s.heights[size_t(p.row)] < 0) {
                const double h = cell->heightForWidth(contentWidth());
                // Has to come before the height is stored, since rowHeightAt still answers the
                // estimate here. With an estimate of 44, a cell of 60 causes another pass, while
                // one of 44 is just cached.
                measured = measured || std::abs(h - rowHeightAt(s, p.row)) > 0.01;
                s.heights[size_t(p.row)] = h;
            }
        }
        if (measured) {
            for (Section &s : m_sections)
                recomputeSection(s);
            positionSections();
            continue;
        }
        break;
    }
    // Frames are set after the passes, because a row measured late moves the cells below it.
    for (auto &[p, cell] : m_visible) {
        const QRectF r = rectForRowAtIndexPath(p);
        if (cell->frame() != r) cell->setFrame(r);
        const Section &s = m_sections[size_t(p.section)];
        const bool last = p.row == s.rows - 1;
        cell->showsSeparator = showsSeparators && !(m_style == TableStyle::Grouped && last);
        cell->separatorColor = separatorColor;
    }
    placeHeaders();
    m_tiling = false;
}

// Runs at the end of tile, when row heights are settled. Stored titles borrow a bar while their
// section is in view and give it back afterwards; every header or footer then gets its frame.
void TableView::placeHeaders()
{
    const double top = contentOffset().y() + adjustedContentInset().top;
    const double viewBottom = contentOffset().y() + frame().height();
    const double width = frame().width();
    for (Section &s : m_sections) {
        const double end = s.top + s.header + s.rowsHeight + s.footer;
        const bool inView = end > contentOffset().y() && s.top < viewBottom;
        for (bool footer : {false, true}) {
            const QString &title = footer ? s.footerTitle : s.headerTitle;
            if (title.isEmpty()) continue;
            // A reference to the section's own pointer, so taking or returning a bar updates the
            // section.
            View *&bar = footer ? s.footerView : s.headerView;
            const bool shown = inView && (footer ? s.footer : s.header) > 0;
            if (shown && !bar) {
                bar = takeTitleBar(title, footer);
            } else if (!shown && bar) {
                bar->setHidden(true);
                m_spareTitles.push_back(bar);
                bar = nullptr;
            }
        }
        if (View *h = s.headerView) {
            double y = s.top;
            // The header sticks to the visible top until the section's rows run out. With a
            // section at 100, a header of 28 and rows of 200, a visible top of 150 puts it at 150,
            // but one of 310 leaves it at 300, where its lower edge meets the end of the rows at
            // 328.
            if (m_style == TableStyle::Plain) // pinned while its section scrolls by
                y = std::min(std::max(s.top, top), s.top + s.header + s.rowsHeight - s.header);
            h->setHidden(!inView || s.header <= 0);
            if (inView) {
                h->setFrame(QRectF(0, std::max(s.top, y), width, s.header));
                // Cells added since would otherwise cover the header as they scroll beneath it.
                bringSubviewToFront(h);
            }
        }
        if (View *f = s.footerView) {
            f->setHidden(!inView || s.footer <= 0);
            if (inView) f->setFrame(QRectF(0, s.top + s.header + s.rowsHeight, width, s.footer));
        }
    }
    if (m_indexBar && !m_indexBar->hidden()) {
        // The index runs beside the rows in view: below the table's header (a search field)
        // while that is in view, above the keyboard's inset.
        const EdgeInsets in = adjustedContentInset();
        const double visibleTop = contentOffset().y() + in.top;
        const double top =
            std::max(visibleTop, m_tableHeader ? m_tableHeader->frame().bottom() : visibleTop);
        const double bottom = contentOffset().y() + frame().height() - in.bottom;
        m_indexBar->setFrame(QRectF(width - TableIndexBar::kWidth, top, TableIndexBar::kWidth,
                                    std::max(0.0, bottom - top)));
        bringSubviewToFront(m_indexBar);
    }
}

TableViewCell *TableView::makeCell(const IndexPath &p)
{
    TableViewCell *cell = m_dataSource->tableViewCellForRowAtIndexPath(this, p);
    if (!cell) // a data source that answered nothing gets an empty row, not a crash
        cell = new TableViewCell;
    // Pooled cells are hidden but remain subviews, so just the new ones are added.
    if (cell->parentWidget() != this) addSubview(cell);
    cell->setFrame(rectForRowAtIndexPath(p));
    cell->setHidden(false);
    // A row that opens something on a click shows the hand.
    if (allowsSelection && cell->selectionStyle() != SelectionStyle::None)
        cell->setCursor(Qt::PointingHandCursor);
    else
        cell->unsetCursor();
    // The data source is asked about editing and moving only while the table is in editing mode.
    cell->setEditing(m_editing && m_dataSource->tableViewCanEditRowAtIndexPath(this, p),
                     m_editing && m_dataSource->tableViewCanMoveRowAtIndexPath(this, p),
                     allowsMultipleSelectionDuringEditing);
    // Selection is kept by path in m_selected, not in the cell, so a reused cell drops the state
    // of its former row.
    cell->setSelected(std::find(m_selected.begin(), m_selected.end(), p) != m_selected.end());
    cell->layoutIfNeeded();
    // Entered before the delegate is told, so cellForRowAtIndexPath already finds the cell from
    // that call.
    m_visible[p] = cell;
    if (m_delegate) m_delegate->tableViewWillDisplayCellForRowAtIndexPath(this, cell, p);
    return cell;
}

// The callers here take the cell out of m_visible first; this function does not.
void TableView::recycle(TableViewCell *cell, const IndexPath &p)
{
    if (m_delegate) m_delegate->tableViewDidEndDisplayingCellForRowAtIndexPath(this, cell, p);
    if (m_swiped == p) m_swiped.reset();
    cell->setHidden(true);
    auto &pool = m_pool[cell->reuseIdentifier()];
    // A cell without an identifier could not be told apart in the pool, so it is deleted, as is
    // one that finds its pool full. deleteLater keeps the pointer valid for code still running on
    // it.
    if (cell->reuseIdentifier().isEmpty() || pool.size() >= kPoolLimit) {
        cell->deleteLater();
        return;
    }
    pool.push_back(cell);
}

void TableView::recycleAll()
{
    // Walks a separate map, so delegate calls made by recycle cannot disturb the loop. The clear
    // is needed because a moved-from map has no guaranteed contents.
    auto visible = std::move(m_visible);
    m_visible.clear();
    for (auto &[p, cell] : visible)
        recycle(cell, p);
}

TableViewCell *TableView::cellForRowAtIndexPath(const IndexPath &p) const
{
    auto it = m_visible.find(p);
    return it != m_visible.end() ? it->second : nullptr;
}

// Searches just the cells in use, so a pooled cell has no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (const auto &[p, c] : m_visible) {
        if (c == cell) return p;
    }
    return std::nullopt;
}

// m_visible also holds rows in the tiling margin, which this leaves out; a row that merely touches
// the edge is left out too. The cells come in path order, as the map is sorted.
std::vector<TableViewCell *> TableView::visibleCells() const
{
    std::vector<TableViewCell *> out;
    const QRectF view(contentOffset(), frame().size());
    for (const auto &[p, c] : m_visible) {
        if (c->frame().intersects(view)) out.push_back(c);
    }
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> out;
    const QRectF view(contentOffset(), frame().size());
    for (const auto &[p, c] : m_visible) {
        if (c->frame().intersects(view)) out.push_back(p);
    }
    return out;
}

void TableView::scrollToRowAtIndexPath(const IndexPath &p, ScrollPosition position, bool animated)
{
    // Loads and places the sections if that is still pending; otherwise the row's rectangle would
    // be unknown or outdated.
    layoutIfNeeded();
    for (int pass = 0; pass < 3; ++pass) {
        const QRectF r = rectForRowAtIndexPath(p);
        // A path outside the table has a null rectangle, and the scroll position is left alone.
        if (r.isNull()) return;
        const EdgeInsets in = adjustedContentInset();
        const double visible = frame().height() - in.top - in.bottom;
        double pinned = 0; // a pinned header covers the top of a plain table
        const Section &s = m_sections[size_t(p.section)];
        // The title is checked as well as the view, since a section out of view may not have its
        // bar yet but will show one on arrival.
        if (m_style == TableStyle::Plain && (s.headerView || !s.headerTitle.isEmpty()))
            pinned = m_sections[size_t(p.section)].header;
        double y = contentOffset().y();
        switch (position) {
        case ScrollPosition::Top:
            // A row at 500 under an inset of 64 and a pinned header of 28 gives an offset of 408,
            // which puts the row right below the header.
            y = r.top() - in.top - pinned;
            break;
        case ScrollPosition::Middle:
            y = r.center().y() - in.top - visible / 2;
            break;
        case ScrollPosition::Bottom:
            y = r.bottom() - in.top - visible;
            break;
        // Moves the least distance that shows the row, and not at all if it is already clear of
        // the header and insets.
        case ScrollPosition::None:
            if (r.top() - pinned < y + in.top)
                y = r.top() - in.top - pinned;
            else if (r.bottom() > y + in.top + visible)
                y = r.bottom() - in.top - visible;
            break;
        }
        const QPointF target(contentOffset().x(),
                             std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y()));
        // An animated scroll aims once, at the position known now; rows measured on the way do not
        // correct it.
        if (animated) {
            setContentOffset(target, true);
            return;
        }
        setContentOffset(target);
        // Rows measured on the way may have moved the target: aim again.
        if (rectForRowAtIndexPath(p) == r) return;
    }
}

} // namespace kit
