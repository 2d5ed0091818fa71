#pragma once
// Layouts for collection views. A layout answers the content size and the frames of the
// cells and section headers/footers in a rectangle; the collection view asks it again after
// invalidateLayout(). The flow layout fills lines (rows when scrolling vertically, columns
// when horizontally) with items of a fixed or per-item size; a subclass can align each line
// its own way through adjustLine() (left, centre, right) or replace the layout whole.

#include "platform/kit/views/geometry.h"
#include "platform/kit/lists/index_path.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace kit {

class CollectionView;

struct LayoutAttributes
{
    enum Kind { Cell, Header, Footer };
    Kind kind = Cell;
    IndexPath indexPath;
    QRectF frame;
    int zIndex = 0;
};

class CollectionViewLayout
{
public:
    virtual ~CollectionViewLayout() = default;
    CollectionView *collectionView() const { return m_view; }

    // Computes what the other answers need; called after invalidation, before use.
    virtual void prepareLayout() {}
    virtual QSizeF collectionViewContentSize() const = 0;
    virtual std::vector<LayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF &rect) const = 0;
    virtual std::optional<LayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath &path) const;
    void invalidateLayout();

private:
    friend class CollectionView;
    CollectionView *m_view = nullptr;
};

class CollectionViewFlowLayout : public CollectionViewLayout
{
public:
    enum Direction { Vertical, Horizontal };
    Direction scrollDirection = Vertical;
    QSizeF itemSize = QSizeF(50, 50);
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    QSizeF headerReferenceSize; // height used when scrolling vertically, width horizontally
    QSizeF footerReferenceSize;

    void prepareLayout() override;
    QSizeF collectionViewContentSize() const override { return m_contentSize; }
    std::vector<LayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF &rect) const override;
    std::optional<LayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath &path) const override;

protected:
    // Places the items of one line along it. Frames arrive with their sizes set and lined up
    // at the start; `line` is the line's rectangle inside the section insets, `spacing` the
    // section's minimum inter-item spacing and `last` whether it is the section's last line.
    // The default spreads full lines edge to edge and packs the last one at the start.
    virtual void adjustLine(std::vector<LayoutAttributes *> &items, const QRectF &line,
                            double spacing, bool last) const;

private:
    struct Line
    {
        double start, end; // along the scrolling axis
        size_t first, count;
    };
    std::vector<LayoutAttributes> m_items;
    std::vector<LayoutAttributes> m_supplementary;
    std::vector<Line> m_lines;
    std::vector<std::vector<size_t>> m_sectionItems; // index of each item in m_items
    QSizeF m_contentSize;
};

} // namespace kit
