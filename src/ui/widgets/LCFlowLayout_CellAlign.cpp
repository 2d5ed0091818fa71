/*
 * Replaces the flow layout's placement within a line by packing the cells at one fixed gap against
 * the left, the centre or the right. The base class hands over a line at a time, and adjustLine()
 * changes only the cells' x positions, so their sizes and rows stay as they were.
 */
#include "ui/widgets/LCFlowLayout_CellAlign.h"

#include "platform/kit/lists/collection_view.h"

LCFlowLayout_CellAlign::LCFlowLayout_CellAlign(qint64 type, double betweenOfCell)
{
    scrollDirection = Vertical;
    minimumLineSpacing = 5;
    sectionInset = kit::EdgeInsets{5, 5, 5, 5};
    m_cellType = type;
    // Goes through the setter so that the packing gap and the base class's item spacing start out
    // equal.
    setBetweenOfCell(betweenOfCell);
}

void LCFlowLayout_CellAlign::setBetweenOfCell(double gap)
{
    m_betweenOfCell = gap;
    minimumInteritemSpacing = gap;
}

void LCFlowLayout_CellAlign::adjustLine(std::vector<kit::LayoutAttributes *> &items,
                                        const QRectF &line, double spacing, bool last) const
{
    if (items.empty() || m_cellType < 0 || m_cellType > 2) {
        kit::CollectionViewFlowLayout::adjustLine(items, line, spacing, last);
        return;
    }
    const double width =
        collectionView() ? collectionView()->bounds().width() : line.right() + sectionInset.right;
    double sum = 0;
    for (const kit::LayoutAttributes *a : items)
        sum += a->frame.width();
    const double gaps = m_betweenOfCell * double(items.size() - 1);
    if (m_cellType == 2) {
        // Filled from the last cell backwards, so the cells keep their reading order.
        double right = width - sectionInset.right;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            (*it)->frame.moveRight(right);
            right -= (*it)->frame.width() + m_betweenOfCell;
        }
        return;
    }
    // Centred example: width 320, cells of 50 and 60, gap 10 give x = (320 - 110 - 10) / 2 = 100,
    // and the second cell starts at 160.
    double x = m_cellType == 0 ? sectionInset.left : (width - sum - gaps) / 2;
    for (kit::LayoutAttributes *a : items) {
        a->frame.moveLeft(x);
        x += a->frame.width() + m_betweenOfCell;
    }
}
