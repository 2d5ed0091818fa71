#pragma once
// A flow layout that aligns each line of cells to the left (0), the centre (1) or the right
// (2) with a fixed gap; any other alignment leaves the lines as the flow layout places them.
// Lines are aligned in the layout's own single pass; headers and footers never move.
//
// Main thread only.

#include "platform/kit/lists/collection_layout.h"

class LCFlowLayout_CellAlign : public kit::CollectionViewFlowLayout
{
public:
    // Centre alignment, gap 5.
    LCFlowLayout_CellAlign() : LCFlowLayout_CellAlign(1) {}
    explicit LCFlowLayout_CellAlign(qint64 type) : LCFlowLayout_CellAlign(type, 5) {}
    // Vertical, line spacing 5, section insets 5, the gap as item spacing.
    LCFlowLayout_CellAlign(qint64 type, double betweenOfCell);

    qint64 cellType() const { return m_cellType; }
    void setCellType(qint64 type) { m_cellType = type; }
    double betweenOfCell() const { return m_betweenOfCell; }
    // Also the minimum spacing between items.
    void setBetweenOfCell(double gap);

protected:
    void adjustLine(std::vector<kit::LayoutAttributes *> &items, const QRectF &line, double spacing,
                    bool last) const override;

private:
    qint64 m_cellType = 1;
    double m_betweenOfCell = 5;
};
