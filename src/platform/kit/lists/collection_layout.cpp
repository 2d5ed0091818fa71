/*
 * Computes where the cells, headers and footers of a collection view go and answers queries about
 * them. prepareLayout() walks the sections once, breaks their items into lines and stores the
 * frames together with the extent of each line; the const queries then read those stores, so they
 * are valid only after it has run. The flow layout advances one running position along the
 * scrolling axis, and every section, header, line and footer starts where the one before left it.
 */
#include "platform/kit/lists/collection_layout.h"

#include "platform/kit/lists/collection_view.h"

#include <algorithm>

namespace kit {

namespace {

// The flow layout works in "main" (the scrolling axis) and "cross" coordinates; these turn
// them into frames for either direction.
QRectF orient(bool horizontal, double cross, double main, double crossLen, double mainLen)
{
    // With cross 10, main 100 and lengths 50 and 80, vertical scrolling gives x 10, y 100, 50 wide
    // and 80 high; horizontal scrolling swaps both pairs.
    return horizontal ? QRectF(main, cross, mainLen, crossLen)
                      : QRectF(cross, main, crossLen, mainLen);
}

} // namespace

// Fallback that fetches the attributes for the whole content and searches them, so its cost grows
// with the number of items. A layout that can look an item up directly should override it.
std::optional<LayoutAttributes>
CollectionViewLayout::layoutAttributesForItemAtIndexPath(const IndexPath &path) const
{
    const QSizeF size = collectionViewContentSize();
    for (const LayoutAttributes &a :
         layoutAttributesForElementsInRect(QRectF(QPointF(0, 0), size))) {
        if (a.kind == LayoutAttributes::Cell && a.indexPath == path) return a;
    }
    return std::nullopt;
}

void CollectionViewLayout::invalidateLayout()
{
    // Nothing is computed here; the view calls prepareLayout() from its next layout pass.
    if (m_view) m_view->setNeedsLayout();
}

void CollectionViewFlowLayout::prepareLayout()
{
    m_items.clear();
    m_supplementary.clear();
    m_lines.clear();
    m_sectionItems.clear();
    CollectionView *cv = collectionView();
    if (!cv) return;
    const bool h = scrollDirection == Horizontal;
    CollectionViewDelegate *d = cv->delegate();
    const double crossTotal = h ? cv->frame().height() : cv->frame().width();
    double main = 0;
    auto lenMain = [h](const QSizeF &s) { return h ? s.width() : s.height(); };
    auto lenCross = [h](const QSizeF &s) { return h ? s.height() : s.width(); };
    for (int section = 0; section < cv->numberOfSections(); ++section) {
        // The delegate can decline each question: no insets, a negative spacing or an invalid size
        // falls back to the layout's own field. A default QSizeF is invalid, so having no delegate
        // takes the same route.
        const EdgeInsets in =
            (d ? d->collectionViewLayoutInsetForSectionAtIndex(cv, this, section) : std::nullopt)
                .value_or(sectionInset);
        double lineSpacing =
            d ? d->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(cv, this, section) : -1;
        double itemSpacing =
            d ? d->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(cv, this, section)
              : -1;
        if (lineSpacing < 0) lineSpacing = minimumLineSpacing;
        if (itemSpacing < 0) itemSpacing = minimumInteritemSpacing;
        QSizeF header =
            d ? d->collectionViewLayoutReferenceSizeForHeaderInSection(cv, this, section)
              : QSizeF();
        if (!header.isValid()) header = headerReferenceSize;
        // A header without length along the scrolling axis gets no attributes, so the view is
        // never asked to make one.
        if (lenMain(header) > 0) {
            m_supplementary.push_back({LayoutAttributes::Header,
                                       {section, 0},
                                       orient(h, 0, main, crossTotal, lenMain(header)),
                                       1});
            main += lenMain(header);
        }
        main += h ? in.left : in.top;
        const double crossStart = h ? in.top : in.left;
        const double crossAvail = crossTotal - (h ? in.top + in.bottom : in.left + in.right);
        // Added for empty sections too, so that the position in this list equals the section
        // number.
        m_sectionItems.emplace_back();
        // Holds indexes, not pointers, because m_items may reallocate while the line is still
        // growing.
        std::vector<size_t> line;
        double used = 0;
        double lineLen = 0;
        auto finish = [&](bool last) {
            if (line.empty()) return;
            std::vector<LayoutAttributes *> items;
            for (size_t i : line)
                items.push_back(&m_items[i]);
            // Centre each item across the line's thickness, then let the line align them.
            for (LayoutAttributes *a : items) {
                const double off = (lineLen - lenMain(a->frame.size())) / 2;
                a->frame.translate(h ? off : 0, h ? 0 : off);
            }
            // An override of adjustLine() should move items across the line only. The extent
            // stored next is what rectangle queries search by, so an item shifted out of it along
            // the scrolling axis could be missed.
            adjustLine(items, orient(h, crossStart, main, crossAvail, lineLen), itemSpacing, last);
            m_lines.push_back({main, main + lineLen, line.front(), line.size()});
            main += lineLen + lineSpacing;
            line.clear();
            used = 0;
            lineLen = 0;
        };
        const int count = cv->numberOfItemsInSection(section);
        for (int item = 0; item < count; ++item) {
            QSizeF size =
                d ? d->collectionViewLayoutSizeForItemAtIndexPath(cv, this, {section, item})
                  : QSizeF();
            if (!size.isValid()) size = itemSize;
            const double need = lenCross(size) + (line.empty() ? 0 : itemSpacing);
            // With 320 available, items 50 wide and spacing 10, five items use 290 and a sixth
            // would need 350, so it starts a new line. The tolerance lets an exact fit survive
            // rounding. An item larger than the line still gets a line of its own, as an empty
            // line is not finished.
            if (!line.empty() && used + need > crossAvail + 0.001) finish(false);
            const double at = crossStart + used + (line.empty() ? 0 : itemSpacing);
            m_items.push_back({LayoutAttributes::Cell,
                               {section, item},
                               orient(h, at, main, lenCross(size), lenMain(size)),
                               0});
            m_sectionItems.back().push_back(m_items.size() - 1);
            line.push_back(m_items.size() - 1);
            used = at + lenCross(size) - crossStart;
            lineLen = std::max(lineLen, lenMain(size));
        }
        finish(true);
        // Each finished line added spacing after itself; the last one of the section must not.
        if (count > 0) main -= lineSpacing;
        main += h ? in.right : in.bottom;
        QSizeF footer =
            d ? d->collectionViewLayoutReferenceSizeForFooterInSection(cv, this, section)
              : QSizeF();
        if (!footer.isValid()) footer = footerReferenceSize;
        if (lenMain(footer) > 0) {
            m_supplementary.push_back({LayoutAttributes::Footer,
                                       {section, 0},
                                       orient(h, 0, main, crossTotal, lenMain(footer)),
                                       1});
            main += lenMain(footer);
        }
    }
    m_contentSize = h ? QSizeF(main, crossTotal) : QSizeF(crossTotal, main);
}

void CollectionViewFlowLayout::adjustLine(std::vector<LayoutAttributes *> &items,
                                          const QRectF &line, double spacing, bool last) const
{
    const bool h = scrollDirection == Horizontal;
    double total = 0;
    for (const LayoutAttributes *a : items)
        total += h ? a->frame.height() : a->frame.width();
    const double room = (h ? line.height() : line.width()) - total;
    double gap = spacing;
    // Five items of 50 in a full line of 320 leave 70, shared as four gaps of 17.5. The last line
    // keeps the minimum spacing, so its items need not line up with those above.
    if (!last && items.size() > 1) gap = room / double(items.size() - 1);
    double at = h ? line.top() : line.left();
    if (!last && items.size() == 1) at += room / 2; // a lone item in a full line sits in the middle
    for (LayoutAttributes *a : items) {
        if (h)
            a->frame.moveTop(at);
        else
            a->frame.moveLeft(at);
        at += (h ? a->frame.height() : a->frame.width()) + gap;
    }
}

std::vector<LayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const QRectF &rect) const
{
    const bool h = scrollDirection == Horizontal;
    const double from = h ? rect.left() : rect.top();
    const double to = h ? rect.right() : rect.bottom();
    std::vector<LayoutAttributes> out;
    // Lines are stored in scrolling order, so a binary search can skip those that end at or before
    // the rectangle. With lines at 0 to 50 and 60 to 110 and a start of 55, it begins at the
    // second.
    auto it = std::lower_bound(m_lines.begin(), m_lines.end(), from,
                               [](const Line &l, double v) { return l.end <= v; });
    for (; it != m_lines.end() && it->start < to; ++it) {
        for (size_t i = it->first; i < it->first + it->count; ++i) {
            if (m_items[i].frame.intersects(rect)) out.push_back(m_items[i]);
        }
    }
    // Headers and footers are not part of any line and are checked one by one.
    for (const LayoutAttributes &a : m_supplementary) {
        if (a.frame.intersects(rect)) out.push_back(a);
    }
    return out;
}

std::optional<LayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath &p) const
{
    if (p.section < 0 || p.section >= int(m_sectionItems.size())) return std::nullopt;
    const auto &items = m_sectionItems[size_t(p.section)];
    if (p.row < 0 || p.row >= int(items.size())) return std::nullopt;
    return m_items[items[size_t(p.row)]];
}

} // namespace kit
