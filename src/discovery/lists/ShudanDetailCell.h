#pragma once
// A book of a book list: the cover, the book's name, author and facts beside it, and below
// them the list's own comment on the book over the full width, as many lines as it needs,
// closed by a grey band. Without a comment the row is the cover area alone.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/controls/link_label.h"
#include "platform/kit/lists/table_view_cell.h"

class ShudanDetailCell : public kit::TableViewCell
{
public:
    explicit ShudanDetailCell(const QString &reuseIdentifier = {});

    // The height of the cover area.
    double baseHeight() const { return m_baseHeight; }
    kit::ImageView *coverView() const { return m_coverView; }
    kit::Label *firstLb() const { return m_firstLb; }
    kit::Label *secondLb() const { return m_secondLb; }
    kit::Label *thirdLb() const { return m_thirdLb; }
    kit::LinkLabel *detailLb() const { return m_detailLb; }
    kit::View *line() const { return m_line; }

    // row: one of the source sourceName, whose cookie partition fetches its cover.
    void reset(const fnd::Value &row, const QString &sourceName);
    // The cover area, the comment at this width and the band below it.
    double heightForWidth(double width) override;

    // "ShudanDetailCell" among the table cell classes.
    static void registerCellClass();

protected:
    void layoutSubviews() override;

private:
    static constexpr double kBandHeight = 10;

    double m_baseHeight = 0;
    kit::ImageView *m_coverView;
    kit::Label *m_firstLb;
    kit::Label *m_secondLb;
    kit::Label *m_thirdLb;
    kit::LinkLabel *m_detailLb;
    kit::View *m_line;
};
